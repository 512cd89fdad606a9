// grimbo serve under many callers over loopback telnet: connect to the first
// screen of GRIMBO (the password check included), key to screen on the main
// menu's bar, total CPU of the server and every call while all sit idle
// against the floor of as many bare poll() loops, and memory per call.
// Goals: connect p99 under 500 ms, key-to-screen p99 under 20 ms, idle under
// 2% of one core for 200 calls and no wake-up the floor does not make, under
// 8 MB per call.
// The callers answer the telnet negotiation as terminal programs do, so a
// connect is not the board's wait for a terminal type that never comes.
// Resident memory counts the shared libraries' pages in every process; PSS
// shares them out, and private memory is what each call adds.
//
// GRIMBO.BSY lets one caller into GRIMBO at a time (the game's one lock
// between nodes), so one caller moves the menu bar while the others sit at
// GRIMBO's "in use on another node" prompt; the load is raised by the count
// of calls and by those others typing, each a key every 50 ms.
//
//   build/release/bench/serve_bench [calls...]   (default 50 100 200 255)
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/board_caller.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/percentile.h"
#include "tests/support/serve_session.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
constexpr const char* kPassword = "bench-pins-1";
constexpr int kLogonsAtOnce = 8;  // password hashes at once (64 MiB each)

std::string Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Caller %03d", i);
  return name;
}

/// What the threads of some processes took while idle: time on a CPU (the
/// scheduler's own count, exact to the nanosecond where clock ticks would
/// round a sleeping process to nothing) and voluntary context switches, one
/// for each time a thread went to sleep after a wake-up.
struct Usage {
  long long cpu_ns = 0;
  long long wake_ups = 0;
};

Usage ThreadsUsage(const std::vector<pid_t>& pids) {
  Usage usage;
  for (pid_t pid : pids) {
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
      std::ifstream schedstat(task.path() / "schedstat");
      long long ns = 0;
      if (schedstat >> ns) usage.cpu_ns += ns;
      std::ifstream status(task.path() / "status");
      std::string line;
      constexpr std::string_view kKey = "voluntary_ctxt_switches:";
      while (std::getline(status, line))
        if (line.starts_with(kKey)) usage.wake_ups += std::atoll(line.c_str() + kKey.size());
    }
  }
  return usage;
}

Usage operator-(const Usage& a, const Usage& b) {
  return {a.cpu_ns - b.cpu_ns, a.wake_ups - b.wake_ups};
}

/// The floor of idle calls: count processes, each a bare poll() loop on a
/// pipe that never carries a byte, with the longest wait a call makes at a
/// prompt (the logon's 60 s; a call in the game waits longer, until its next
/// limit), as a call would if it woke only for a key or its deadline.
class PollFloor {
 public:
  explicit PollFloor(int count) {
    if (pipe(quiet_) != 0) return;
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        pollfd p{quiet_[0], POLLIN, 0};
        for (;;) poll(&p, 1, 60000);
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~PollFloor() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    close(quiet_[0]);
    close(quiet_[1]);
  }
  PollFloor(const PollFloor&) = delete;
  PollFloor& operator=(const PollFloor&) = delete;
  const std::vector<pid_t>& pids() const { return pids_; }

 private:
  int quiet_[2] = {-1, -1};
  std::vector<pid_t> pids_;
};

long long MemoryKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key)) return std::atoll(line.c_str() + key.size());
  return 0;
}

struct Board {
  TempDir dir;
  Board(int nodes) {
    RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo", "--nodes", std::to_string(nodes)});
    std::ifstream in(dir / "BOARD.INI");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "BOARD.INI", std::ios::trunc) << "MaxCallsPerAddress=1000\nIdleMinutes=60\n"
                                                      << text;
    UserBase users(dir.path(), false);
    const std::string hash = HashPassword(kPassword);
    for (int i = 0; i < nodes; ++i) AddCaller(users, Name(i), hash);
  }
};

/// Connects and logs on; the time to GRIMBO's first screen, or -1.
double LogOn(ServeSession& server, int i, std::unique_ptr<TelnetCaller>& caller) {
  const auto start = Clock::now();
  caller = std::make_unique<TelnetCaller>(server.telnet_port());
  if (!caller->WaitFor("Name: ", ServeSession::kTimeout)) return -1;
  caller->Send(Name(i) + "\r\n");
  if (!caller->WaitFor("Password: ", ServeSession::kTimeout)) return -1;
  caller->Send(std::string(kPassword) + "\r\n");
  const bool menu = i == 0 ? caller->WaitFor("Grimbo Main Menu", std::chrono::seconds(30))
                           : caller->WaitFor("Grimbo is in use", std::chrono::seconds(30));
  return menu ? Ms(Clock::now() - start).count() : -1;
}

/// Reads until the first byte of the screen comes; false on time-out or
/// hang-up. A read may bring only telnet commands, so it reads on.
bool WaitForScreen(TelnetCaller& caller, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (caller.received().empty()) {
    const auto now = Clock::now();
    if (now >= until) return false;
    if (!caller.Read(std::chrono::ceil<std::chrono::milliseconds>(until - now)) &&
        caller.received().empty())
      return false;
  }
  return true;
}

/// Key-to-screen on the menu bar: the time from a cursor key to the first
/// byte of the screen's answer.
std::vector<double> MenuKeys(TelnetCaller& caller, int keys) {
  std::vector<double> times;
  for (int k = 0; k < keys; ++k) {
    caller.Forget();
    const auto start = Clock::now();
    caller.Send(k % 2 ? "\x1b[A" : "\x1b[B");
    if (!WaitForScreen(caller, std::chrono::seconds(5))) break;
    times.push_back(Ms(Clock::now() - start).count());
    caller.WaitFor("\x01never", std::chrono::milliseconds(3));  // let the rest of the frame in
  }
  return times;
}

void Run(int calls) {
  Board board(calls);
  ServeSession server(board.dir.path(), {"--no-ssh", "--no-rlogin"});
  std::vector<std::unique_ptr<TelnetCaller>> callers(static_cast<std::size_t>(calls));
  std::vector<double> connect(static_cast<std::size_t>(calls), -1);
  connect[0] = LogOn(server, 0, callers[0]);
  for (int first = 1; first < calls; first += kLogonsAtOnce) {
    std::vector<std::thread> threads;
    for (int i = first; i < std::min(calls, first + kLogonsAtOnce); ++i)
      threads.emplace_back([&, i] {
        connect[static_cast<std::size_t>(i)] =
            LogOn(server, i, callers[static_cast<std::size_t>(i)]);
      });
    for (std::thread& t : threads) t.join();
  }
  const int failed = static_cast<int>(std::count(connect.begin(), connect.end(), -1.0));

  // Idle: every call waits for a key, beside the floor of as many bare
  // poll() loops and one for the server, measured over the same seconds.
  PollFloor floor(calls + 1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<pid_t> pids = server.Calls();
  pids.push_back(server.pid());
  const Usage before = ThreadsUsage(pids), floor_before = ThreadsUsage(floor.pids());
  const auto idle_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const Usage idle = ThreadsUsage(pids) - before;
  const Usage floor_idle = ThreadsUsage(floor.pids()) - floor_before;
  const double idle_seconds = std::chrono::duration<double>(Clock::now() - idle_start).count();
  auto core_share = [&](const Usage& u) {
    return 100.0 * static_cast<double>(u.cpu_ns) / 1e9 / idle_seconds;
  };
  long long rss = 0, pss = 0, own = 0;
  for (pid_t p : server.Calls()) {
    rss += MemoryKb(p, "Rss:");
    pss += MemoryKb(p, "Pss:");
    own += MemoryKb(p, "Private_Clean:") + MemoryKb(p, "Private_Dirty:");
  }
  const double n = static_cast<double>(std::max<std::size_t>(1, server.Calls().size()));
  char ratio[32] = "as much as";  // both nought
  if (floor_idle.cpu_ns > 0)
    std::snprintf(ratio, sizeof ratio, "%.2fx",
                  static_cast<double>(idle.cpu_ns) / static_cast<double>(floor_idle.cpu_ns));
  else if (idle.cpu_ns > 0)
    std::snprintf(ratio, sizeof ratio, "more than");

  const std::vector<double> quiet = MenuKeys(*callers[0], 300);
  // The others type: one key each every 50 ms.
  std::atomic<bool> typing{true};
  std::thread typists([&] {
    const auto gap = std::chrono::microseconds(50000 / std::max(1, calls - 1));
    while (typing) {
      for (int i = 1; i < calls && typing; ++i) {
        callers[static_cast<std::size_t>(i)]->Send("x");
        std::this_thread::sleep_for(gap);
      }
    }
  });
  const std::vector<double> busy = MenuKeys(*callers[0], 300);
  typing = false;
  typists.join();

  std::vector<double> ok;
  for (double c : connect)
    if (c >= 0) ok.push_back(c);
  std::printf(
      "%4d calls: connect-to-GRIMBO p50 %6.1f ms p99 %6.1f ms (%d failed) | "
      "key-to-screen idle others p50 %5.2f p90 %5.2f p99 %6.2f ms, typing others p50 %5.2f "
      "p90 %5.2f p99 %6.2f ms | idle CPU %6.3f%% of a core (%lld us), %lld wake-ups; floor of %zu "
      "bare poll() loops %6.3f%% (%lld us), %lld wake-ups; %s the floor | per call RSS %4.1f MB, "
      "PSS %4.1f MB, private %4.1f MB\n",
      calls, Percentile(ok, 0.5), Percentile(ok, 0.99), failed, Percentile(quiet, 0.5),
      Percentile(quiet, 0.9), Percentile(quiet, 0.99), Percentile(busy, 0.5), Percentile(busy, 0.9),
      Percentile(busy, 0.99), core_share(idle), idle.cpu_ns / 1000, idle.wake_ups,
      floor.pids().size(), core_share(floor_idle), floor_idle.cpu_ns / 1000, floor_idle.wake_ups,
      ratio, static_cast<double>(rss) / n / 1024.0, static_cast<double>(pss) / n / 1024.0,
      static_cast<double>(own) / n / 1024.0);
  std::fflush(stdout);
}

}  // namespace
}  // namespace grimbo::testing

int main(int argc, char** argv) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {50, 100, 200, 255};
  for (int calls : counts) grimbo::testing::Run(std::clamp(calls, 2, 255));
  return 0;
}
