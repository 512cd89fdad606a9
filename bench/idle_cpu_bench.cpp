// CPU that a module costs while it waits for a key: GRIMBO's KeyReader
// polling NodeHost on a real pseudo-terminal for 10 s until a key comes,
// against a plain polling loop that asks the terminal without ever waiting.
// Goal: under 1% of one core (the plain loop takes a whole one), and no
// wake-up of the waiting thread but its deadlines (none within the idle and
// time limits) and the key: voluntary context switches, counted.
//
//   build/release/bench/idle_cpu_bench [seconds]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "board/user_base.h"
#include "curse/key_reader.h"
#include "line/stdio_terminal.h"
#include "node/node_host.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Times the waiting thread went to sleep of its own accord: its wake-ups.
long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

struct Waited {
  double share = 0;   ///< of one core, in percent
  long wake_ups = 0;  ///< voluntary context switches of the waiting thread
};

/// Runs wait while another thread types a key after `seconds`.
Waited CoreShare(int master, double seconds, const std::function<void()>& wait) {
  std::thread caller([master, seconds] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    [[maybe_unused]] const ssize_t n = write(master, "x", 1);
  });
  const double cpu = CpuSeconds();
  const long switches = VoluntarySwitches();
  const auto start = Clock::now();
  wait();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double used = CpuSeconds() - cpu;
  const long wake_ups = VoluntarySwitches() - switches;
  caller.join();
  return {100.0 * used / wall, wake_ups};
}

}  // namespace
}  // namespace grimbo

int main(int argc, char** argv) {
  using namespace grimbo;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 1;
  // The module's terminal is the pseudo-terminal; the report goes to the real stdout.
  FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  dup2(slave, STDIN_FILENO);
  dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);

  testing::TempDir dir;
  Waited host_share;
  {
    UserBase users(dir.path(), true);
    StoredUser user;
    user.record.name = "Esme Nightshade";
    users.Add(user);
    CallSetup setup;
    setup.dir = dir.path();
    setup.time_left = 60;
    StdioTerminal terminal;
    NodeHost host(terminal, users, *users.Find(user.record.name), setup);
    KeyReader reader(host);
    reader.StartKeyReader();
    host_share = CoreShare(master, seconds, [&reader] { reader.GetKey(); });
    reader.StopKeyReader();
  }
  termios raw{};  // as the host had it, so a single key is ready at once
  tcgetattr(STDIN_FILENO, &raw);
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  const Waited plain_share = CoreShare(master, seconds, [] {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    while (poll(&fd, 1, 0) == 0) {
    }
    char c;
    [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, &c, 1);
  });

  std::fprintf(report, "waiting %.1f s for a key                 CPU, %% of one core   wake-ups\n",
               seconds);
  std::fprintf(report,
               "KeyReader::GetKey on NodeHost            %6.2f%%   (goal < 1%%)  %6ld   (goal: "
               "its deadlines, none in %.0f s, and the key)\n",
               host_share.share, host_share.wake_ups, seconds);
  std::fprintf(report, "plain polling loop, poll() without wait  %6.2f%%              %6ld\n",
               plain_share.share, plain_share.wake_ups);
  std::fclose(report);
  return host_share.share < 1.0 ? 0 : 1;
}
