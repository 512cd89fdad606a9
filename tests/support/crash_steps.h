// The crash-at-every-step loop, after SQLite's: a scenario is run once to
// count its steps (every file operation and store of the modules, FaultPlan),
// then once for each step N, in a process of its own that is killed with
// SIGKILL just before step N, or in which step N fails with an errno; each
// run is followed by the next logon or the next GRIMBO start on the board it
// left, and then USERS.DB, GRIMBO.CRS/TMP, GRIMBO.STF and SYSTEM.LOG are
// audited: every curse applied once, every placed curse all or nothing,
// every failure logged once.
//
// Shared by the short loop of the tests and the counts of the benchmarks.
#pragma once

#include <string>
#include <vector>

namespace grimbo::testing {

enum class CrashScenario {
  kCheckTwoCurses,     ///< GR_CHECK: two curses for the caller, one for another between them
  kPlaceOne,           ///< GRIMBO places one curse
  kCopyBesidePending,  ///< GR_CHECK with a GRIMBO.TMP of an older build beside GRIMBO.CRS
};

enum class CrashMode { kKill, kFail };

struct CrashFigures {
  int steps = 0;    ///< steps of the scenario run through
  int kills = 0;    ///< runs killed
  int errors = 0;   ///< runs with a failing step
  int lost = 0;     ///< curses lost over all runs
  int doubled = 0;  ///< curses applied, pending, placed or paid twice
  std::vector<std::string> problems;
};

const char* ScenarioName(CrashScenario scenario);

/// shared: the board plays with SharedPlay=1, each step under the busy
/// flag alone.
CrashFigures RunCrashLoop(CrashScenario scenario, CrashMode mode, bool shared = false);

}  // namespace grimbo::testing
