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

#include "tests/support/fault_plan.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {

enum class CrashScenario {
  kCheckTwoCurses,     ///< GR_CHECK: two curses for the caller, one for another between them
  kPlaceOne,           ///< GRIMBO places one curse, the first: GRIMBO.CRS and GRIMBO.STF made
  kCopyBesidePending,  ///< GR_CHECK with a GRIMBO.TMP of an older build beside GRIMBO.CRS
  kPlaceBesideOthers,  ///< GRIMBO places one curse beside another's, pending and in the history
  kRecoverCheck,       ///< GR_CHECK finishes a check whose "ready" journal could not be written
};

/// kKill: SIGKILL before step N; kFail: step N fails with EIO, ENOSPC or
/// EACCES; kDiskFull: the disk fills at step N, every write, sync,
/// truncate and commit from there on fails with ENOSPC.
enum class CrashMode { kKill, kFail, kDiskFull };

struct CrashFigures {
  int steps = 0;    ///< steps of the scenario run through
  int kills = 0;    ///< runs killed
  int errors = 0;   ///< runs with a failing step
  int lost = 0;     ///< curses lost over all runs
  int doubled = 0;  ///< curses applied, pending, placed or paid twice
  std::vector<std::string> problems;
};

const char* ScenarioName(CrashScenario scenario);
bool IsPlacement(CrashScenario scenario);

/// The board a scenario starts from, made once in a directory of its own;
/// Fresh() gives a copy of it for a run.
class CrashBoard {
 public:
  /// Made under the directory under; the power-cut runs, which never
  /// crash for real, take a memory file system there when there is one.
  /// shared: GRIMBO.INI says SharedPlay=1.
  CrashBoard(CrashScenario scenario, bool shared = false, const std::string& under = "/tmp");

  std::string Fresh(const std::string& name = "run");
  const std::string& root() const { return root_.path(); }

 private:
  TempDir root_;
};

/// One module run on the board at dir as the scenario's caller: the act
/// (with the fault plan's faults, every step through layer when given) or
/// the next logon or GRIMBO start. Returns the number of the run's log
/// lines that report a failure.
int RunCrashModule(const std::string& dir, CrashScenario scenario, bool act, FaultPlan plan,
                   FileFaults* layer = nullptr);

/// The audit of the board at dir after the next run: every curse applied
/// once, every placed curse all or nothing, no step left; left_step says a
/// journal was there for the next run, which must then log it.
void AuditCrashBoard(const std::string& dir, CrashScenario scenario, const std::string& run,
                     bool left_step, CrashFigures& f);

/// shared: the board plays with SharedPlay=1, each step under the busy
/// flag alone.
CrashFigures RunCrashLoop(CrashScenario scenario, CrashMode mode, bool shared = false);

}  // namespace grimbo::testing
