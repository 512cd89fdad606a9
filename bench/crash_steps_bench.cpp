// The crash-at-every-step loop's counts: for each scenario, the steps tried,
// the runs killed, the runs with a failing step and those meeting a full
// disk, and the curses lost and doubled over all of them (both must be 0).
//
//   crash_steps_bench
//
// Exits 1 when a curse is lost or doubled or another invariant is broken.
#include <chrono>
#include <cstdio>

#include "tests/support/crash_steps.h"

int main() {
  using grimbo::testing::CrashMode;
  using grimbo::testing::CrashScenario;
  bool sound = true;
  std::printf("%-42s %-8s %6s %6s %7s %5s %8s %9s %7s\n", "scenario", "mode", "steps", "kills",
              "errors", "lost", "doubled", "problems", "seconds");
  static const char* const kModes[] = {"SIGKILL", "error", "full"};
  for (const CrashScenario s :
       {CrashScenario::kCheckTwoCurses, CrashScenario::kPlaceOne, CrashScenario::kCopyBesidePending,
        CrashScenario::kPlaceBesideOthers, CrashScenario::kRecoverCheck}) {
    for (const CrashMode m : {CrashMode::kKill, CrashMode::kFail, CrashMode::kDiskFull}) {
      const auto start = std::chrono::steady_clock::now();
      const grimbo::testing::CrashFigures f = grimbo::testing::RunCrashLoop(s, m);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%-42s %-8s %6d %6d %7d %5d %8d %9zu %7.1f\n", grimbo::testing::ScenarioName(s),
                  kModes[static_cast<int>(m)], f.steps, f.kills, f.errors, f.lost, f.doubled,
                  f.problems.size(), seconds);
      for (const auto& p : f.problems) std::printf("  problem: %s\n", p.c_str());
      sound = sound && f.problems.empty() && f.lost == 0 && f.doubled == 0;
    }
  }
  return sound ? 0 : 1;
}
