// The main menu's publishing at each cursor key (its node slot of ZEPHOL.ON
// and USERDOES.<node>, the same text again) while another process syncs a
// file of its own on the same disk, against the same on a quiet disk. Goal:
// p99 under 2x quiet. The reference is a text that changes at every key, as
// every key wrote before: each write queues behind the other's sync.
//
//   build/release/bench/activity_sync_bench [keys]   (default 2000)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/activity_publisher.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

/// A process that appends and fdatasyncs a file in dir until killed.
pid_t StartSyncer(const std::string& dir) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open((dir + "/SYNC.DAT").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<char> block(64 * 1024, 'x');
  for (;;) {
    if (::write(fd, block.data(), block.size()) < 0) _exit(1);
    ::fdatasync(fd);
  }
}

double P99(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() * 99 / 100];
}

/// p99 of one key's publishing, in ms; changing: a new text at every key.
double PublishP99(testing::TestHost& host, int keys, bool changing) {
  ActivityPublisher activity(host);
  std::vector<double> ms;
  for (int k = 0; k < keys; ++k) {
    const char* text = changing && k % 2 ? "Grimbo : Main menu." : "Grimbo : Main menu";
    const auto start = Clock::now();
    activity.SetNodeSlot(text);
    activity.WriteUserDoes("%s", text);
    ms.push_back(Ms(Clock::now() - start).count());
  }
  return P99(ms);
}

}  // namespace
}  // namespace grimbo

int main(int argc, char** argv) {
  using namespace grimbo;
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  // On the working directory's disk: a temporary directory may be in memory.
  const std::string dir =
      (std::filesystem::current_path() / ("activity_sync_bench." + std::to_string(getpid())))
          .string();
  std::filesystem::create_directory(dir);
  testing::TestHost host(dir);
  host.Data().node = 2;
  const double quiet = PublishP99(host, keys, false);
  const double quiet_changing = PublishP99(host, keys, true);
  const pid_t syncer = StartSyncer(host.dir());
  const double busy = PublishP99(host, keys, false);
  const double busy_changing = PublishP99(host, keys, true);
  kill(syncer, SIGKILL);
  waitpid(syncer, nullptr, 0);
  std::filesystem::remove_all(dir);
  std::printf(
      "same text per key:     p99 quiet %.3f ms, while syncing %.3f ms: %.2fx (goal under 2)\n",
      quiet, busy, busy / quiet);
  std::printf("changing text per key: p99 quiet %.3f ms, while syncing %.3f ms: %.2fx\n",
              quiet_changing, busy_changing, busy_changing / quiet_changing);
  return 0;
}
