// GRIMBO idle at its main menu for 10 s under the node host: the share of one
// core it takes. The goal is under 1%, because NodeHost's key poll waits in
// poll() when nothing came; the reference is the same menu over a terminal
// whose read never waits, where the tight polling loop takes a whole core.
//
// The caller types nothing; after 10 s the line is gone and the host ends
// the module, as on a hang-up. Run: build/release/bench/menu_idle_bench
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "board/board_init.h"
#include "board/user_base.h"
#include "node/node_host.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleTime = std::chrono::seconds(10);

/// A caller who types nothing for kIdleTime, then hangs up. With waits, a
/// read blocks in poll() on a pipe that never carries a byte, as the real
/// terminal's read blocks on a quiet line; without, it returns at once.
class SilentTerminal : public Terminal {
 public:
  explicit SilentTerminal(bool waits) : waits_(waits), end_(Clock::now() + kIdleTime) {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~SilentTerminal() override {
    close(fds_[0]);
    close(fds_[1]);
  }

  bool Read(std::string& /*bytes*/, std::chrono::milliseconds wait) override {
    if (!Gone().empty()) return false;
    if (waits_) {
      pollfd quiet{fds_[0], POLLIN, 0};
      poll(&quiet, 1, static_cast<int>(wait.count()));
    }
    return true;
  }
  void Write(std::string_view /*bytes*/) override {}
  void Sleep(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }
  std::string Gone() const override { return Clock::now() >= end_ ? "the caller hung up" : ""; }
  bool Local() const override { return false; }

 private:
  bool waits_;
  Clock::time_point end_;
  int fds_[2] = {-1, -1};
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void IdleAtTheMenu(benchmark::State& state, bool waits) {
  testing::TempDir dir;
  InitBoard(dir.path(), 4, true);
  UserBase users(dir.path(), false);
  CallSetup setup;
  setup.dir = dir.path();
  setup.node_count = 4;
  setup.time_left = 60;
  for (auto _ : state) {
    SilentTerminal terminal(waits);
    NodeHost host(terminal, users, *users.Find("Esme Nightshade"), setup);
    const double cpu_before = ThreadCpuSeconds();
    const auto wall_before = Clock::now();
    host.RunModule("GRIMBO", {});
    const double cpu = ThreadCpuSeconds() - cpu_before;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    state.counters["core_percent"] = 100.0 * cpu / wall;
  }
}

void BM_MenuIdleUnderNodeHost(benchmark::State& state) { IdleAtTheMenu(state, true); }
void BM_MenuIdleWithAPollThatNeverWaits(benchmark::State& state) { IdleAtTheMenu(state, false); }

BENCHMARK(BM_MenuIdleUnderNodeHost)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MenuIdleWithAPollThatNeverWaits)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace grimbo

BENCHMARK_MAIN();
