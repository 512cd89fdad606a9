// The main menu's publishing at each cursor key (its node slot of ZEPHOL.ON
// and USERDOES.<node>, the same text again) while another process syncs a
// file of its own on the same disk, against the same on a quiet disk. Goal:
// p99 under 2x quiet. The reference is a text that changes at every key, as
// every key wrote before: each write queues behind the other's sync.
//
//   build/release/bench/activity_sync_bench [keys]   (default 2000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/activity_publisher.h"
#include "tests/support/disk_syncer.h"
#include "tests/support/percentile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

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
  return testing::Percentile(ms, 0.99);
}

}  // namespace
}  // namespace grimbo

int main(int argc, char** argv) {
  using namespace grimbo;
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  // On the working directory's disk: a temporary directory may be in memory.
  const testing::TempDir dir(std::filesystem::current_path().string());
  testing::TestHost host(dir.path());
  host.Data().node = 2;
  const double quiet = PublishP99(host, keys, false);
  const double quiet_changing = PublishP99(host, keys, true);
  double busy = 0, busy_changing = 0;
  {
    const testing::DiskSyncer syncer(host.dir());
    busy = PublishP99(host, keys, false);
    busy_changing = PublishP99(host, keys, true);
  }
  std::printf(
      "same text per key:     p99 quiet %.3f ms, while syncing %.3f ms: %.2fx (goal under 2)\n",
      quiet, busy, busy / quiet);
  std::printf("changing text per key: p99 quiet %.3f ms, while syncing %.3f ms: %.2fx\n",
              quiet_changing, busy_changing, busy_changing / quiet_changing);
  return 0;
}
