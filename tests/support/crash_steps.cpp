// The crash-at-every-step loop: the board, the runs, the audit.
#include "tests/support/crash_steps.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "board/user_base.h"
#include "check/gr_check.h"
#include "common/curse_record.h"
#include "curse/grimbo_main.h"
#include "tests/support/file_bytes.h"
#include "tests/support/stress_host.h"

namespace grimbo::testing {
namespace {

namespace fs = std::filesystem;

// Builds a small board on disk, runs a curse module on a copy of it with a fault at a chosen step,
// and checks what is left. RunCrashLoop makes one undisturbed run to count the steps, then for
// each step takes a fresh copy, lets RunAct do the act in a forked child, runs the next module in
// its own process and hands the directory to AuditCrashBoard. The parent learns of the child only
// through its exit status, the steps file and the board's files. The counts and problems of the
// runs add up in one CrashFigures.
constexpr const char* kVictim = "Victor Victim";
constexpr const char* kOther = "Olga Otherwise";
constexpr const char* kCurser = "Carl Curser";
// Every user of the template starts with these minutes, so the audit reads a loss as kMinutes
// minus what is left.
constexpr std::int32_t kMinutes = 1000;
// Head takes 1 KB and Arm 1000: a victim's KB count the applications of each.
constexpr const char* kIni =
    "PinDamKBHead=1\nPinDamTimeHead=1\nPinDamKBArm=1000\nPinDamTimeArm=1\n"
    "PinCostKBHead=10\nPinCostTimeHead=1\nMinTime=0\n";
// Must equal PinCostKBHead in kIni: the audit takes a curser's KB of exactly this much as one
// curse paid.
constexpr int kHeadCost = 10;
constexpr int kFailErrnos[] = {EIO, ENOSPC, EACCES};

StoredUser BoardUser(const std::string& name) {
  StoredUser user;
  user.record.name = name;
  user.record.security_level = 10;
  user.record.terminal_flags = 0x0002;
  user.minutes_left = kMinutes;
  user.last_call = TodayDate();
  return user;
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<CurseRecord> Records(const std::string& bytes) {
  // The division drops a torn tail, so 2.5 records read as 2; the audit checks the file's size for
  // that on its own.
  std::vector<CurseRecord> out(bytes.size() / sizeof(CurseRecord));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(CurseRecord));
  return out;
}

int CountLines(const std::string& log, std::string_view text) {
  int n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

}  // namespace

bool IsPlacement(CrashScenario scenario) {
  return scenario == CrashScenario::kPlaceOne || scenario == CrashScenario::kPlaceBesideOthers;
}

CrashBoard::CrashBoard(CrashScenario scenario, bool shared, const std::string& under)
    : root_(under) {
  const std::string tpl = root_ / "template";
  fs::create_directories(tpl);
  {
    // The block ends the user base before the template is copied or a module opens the same board.
    UserBase users(tpl, true);
    users.SetLimit({10, 30000, 600});
    for (const char* name : {kVictim, kOther, kCurser}) users.Add(BoardUser(name));
  }
  Spill(tpl + "/GRIMBO.INI", std::string(kIni) + (shared ? "SharedPlay=1\n" : ""));
  // The other user's record lies between the victim's two, so a check that takes out the victim's
  // must keep one from the middle.
  const std::string two_curses =
      RecordBytes({MakeCurseRecord(kVictim, "First", 0), MakeCurseRecord(kOther, "X", 1),
                   MakeCurseRecord(kVictim, "Second", 1)});
  switch (scenario) {
    case CrashScenario::kCheckTwoCurses: Spill(tpl + "/GRIMBO.CRS", two_curses); break;
    case CrashScenario::kPlaceOne: break;
    case CrashScenario::kCopyBesidePending:
      // Each file holds one curse of the victim and one of the other user. The audit can so expect
      // one head and one arm again, and X and Y tell from which file a lost record came.
      Spill(tpl + "/GRIMBO.TMP",
            RecordBytes({MakeCurseRecord(kVictim, "Older", 0), MakeCurseRecord(kOther, "X", 1)}));
      Spill(tpl + "/GRIMBO.CRS",
            RecordBytes({MakeCurseRecord(kVictim, "Newer", 1), MakeCurseRecord(kOther, "Y", 0)}));
      break;
    case CrashScenario::kPlaceBesideOthers:
      Spill(tpl + "/GRIMBO.CRS", RecordBytes(MakeCurseRecord(kOther, "X", 1)));
      Spill(tpl + "/GRIMBO.STF", RecordBytes(MakeCurseRecord(kOther, "X", 1)));
      break;
    case CrashScenario::kRecoverCheck: {
      // Both curses applied, then the journal's "ready" cannot be renamed
      // into place: the check is left in "applying" for the next holder.
      Spill(tpl + "/GRIMBO.CRS", two_curses);
      // The vector is shared because the plan is passed on by value: a vector captured by copy
      // would be filled in the module's copy and stay empty here.
      auto renames = std::make_shared<std::vector<int>>();
      FaultPlan count;
      count.on_step = [renames](int n, FileStep step, std::string_view path) {
        if (step == FileStep::kRename && path.ends_with("GRIMBO.JNL.new")) renames->push_back(n);
      };
      // The probe runs on a copy, so finding the step numbers leaves the template as it is.
      const std::string probe = Fresh("probe");
      RunCrashModule(probe, CrashScenario::kCheckTwoCurses, true, count);
      fs::remove_all(probe);
      // The check has to rename the journal exactly twice, and the second rename is the one made
      // to fail below. Any other count would put the fault in the wrong place.
      if (renames->size() != 2) throw std::runtime_error("the check renames no ready journal");
      FaultPlan fail;
      fail.fail_at = renames->back();
      RunCrashModule(tpl, CrashScenario::kCheckTwoCurses, true, fail);
      // The log of this preparing run must go, or its lines would be copied into every run and
      // counted by the audit.
      fs::remove(tpl + "/SYSTEM.LOG");
      fs::remove(tpl + "/journal");
      break;
    }
  }
}

// Replaces an earlier copy of the same name, so a directory handed out before under that name
// loses its contents. Whoever needs two copies at once must give two names.
std::string CrashBoard::Fresh(const std::string& name) {
  const std::string dir = root_ / name;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::copy(root_ / "template", dir, fs::copy_options::recursive);
  return dir;
}

int RunCrashModule(const std::string& dir, CrashScenario scenario, bool act, FaultPlan plan,
                   FileFaults* layer) {
  UserBase users(dir, false);
  const Journal journal(dir + "/journal");
  const bool curse = IsPlacement(scenario);
  // In a placement the act is kCurser's and the next start kOther's, so a step left behind meets a
  // different caller. The check scenarios log the victim on both times.
  const std::string who = curse && act ? kCurser : curse ? kOther : kVictim;
  const StressNode node{dir, 1, 4, 0};
  // The caller's record is stored at logon, before any module runs, as the
  // node host stores the day it starts: USERS.DB's first commit of the call.
  try {
    users.Change(who, [](StoredUser&) {});
  } catch (const UserBaseError&) {  // the call goes on, as it does on the board
  }
  StressHost host(node, users, *users.Find(who), curse ? StressRole::kCurse : StressRole::kCheck,
                  journal);
  host.faults = std::move(plan);
  host.faults_layer = layer;
  // The inputs are timed from the host's own clock. A check scenario gets none.
  const std::uint32_t t = host.now_ms();
  if (curse && act) {
    host.TypeAt(t + 1000, "\r");
    host.TypeAt(t + 2000, std::string(kVictim) + "\r");
    host.TypeAt(t + 3000, "y");
    host.TypeAt(t + 4000, "\r");
    host.TypeAt(t + 12000, "\r");
    host.TypeAt(t + 13000, "A\r");
  } else if (curse) {
    host.TypeAt(t + 1000, "A\r");  // the next GRIMBO start only comes in and goes
  }
  // A module may end by throwing ModuleEnded; it is caught here so that the log is still counted.
  try {
    (curse ? GrimboMain : GrCheckMain)(host, 0, nullptr);
  } catch (const ModuleEnded&) {
  }
  int failures = 0;
  // A line counts once however often the text occurs in it. The wording is what RunCrashLoop
  // relies on: a failure reported without "Cannot " would pass for one not logged.
  for (const std::string& line : host.log)
    if (line.find("Cannot ") != std::string::npos) ++failures;
  return failures;
}

namespace {

/// The act in a process of its own; its exit status is the failures it
/// logged, or it is killed. steps_file gets the number of steps it saw.
int RunAct(const std::string& dir, CrashScenario scenario, CrashMode mode, int at,
           const std::string& steps_file, bool& killed) {
  // Empties the stdio buffers, so the child inherits no pending output that it could write a
  // second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Stays 100 when the act throws; the counts of failures stop at 99, so the two cannot be
    // confused.
    int status = 100;
    try {
      FaultPlan plan;
      // With at 0 neither branch is taken and the act runs without a fault, which is how the steps
      // are counted.
      if (mode == CrashMode::kKill && at > 0) {
        plan.on_step = [at](int n, FileStep, std::string_view) {
          if (n == at) raise(SIGKILL);
        };
      } else if (at > 0) {
        plan.fail_at = at;
        // Step 1 gets ENOSPC, step 2 EACCES, step 3 EIO, and so on in turn.
        plan.fail_errno = kFailErrnos[at % 3];
        plan.disk_full = mode == CrashMode::kDiskFull;
      }
      auto counter = std::make_shared<int>(0);
      FaultPlan counted = plan;
      // Wraps the plan's own callback and notes the step number before calling it. The counter is
      // shared because the plan is copied on its way to the host.
      counted.on_step = [counter, inner = plan.on_step](int n, FileStep step,
                                                        std::string_view path) {
        *counter = n;
        if (inner) inner(n, step, path);
      };
      status = std::min(RunCrashModule(dir, scenario, true, counted), 99);
      // A killed child never gets here, so the file then keeps the number of an earlier run.
      Spill(steps_file, std::to_string(*counter));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "crash loop act: %s\n", e.what());
    }
    // Leaves without the exit handlers, static destructors and stdio flush, which belong to the
    // parent whose memory was copied.
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  // A child ended by a signal gives -1, which no count of failures can be; the failing modes
  // report it as a problem.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Count(const std::vector<CurseRecord>& records, const char* victim, const char* curser) {
  int n = 0;
  for (const CurseRecord& r : records)
    if (FieldText(r.victim) == victim && FieldText(r.curser) == curser) ++n;
  return n;
}

/// once: a thing that must be there exactly once; 0 lost, 2 doubled.
void Once(int count, const std::string& what, CrashFigures& f, const std::string& run) {
  if (count == 1) return;
  if (count < 1) ++f.lost;
  // Three where one belongs count as two doubled.
  if (count > 1) f.doubled += count - 1;
  f.problems.push_back(run + ": " + what + " " + std::to_string(count) + " times");
}

/// Whether the act did all it had to as if nothing had failed: a failing
/// step that only made a module take the careful way (shared play's look at
/// GRIMBO.CRS before the flag) has nothing to log.
bool ActDone(const std::string& dir, CrashScenario scenario) {
  // A working file still there means the next run has something to finish, so the act is not done.
  for (const char* file : {"GRIMBO.TMP", "GRIMBO.JNL", "GRIMBO.PLC", "GRIMBO.NEW"})
    if (fs::exists(dir + "/" + file)) return false;
  UserBase users(dir, false);
  if (IsPlacement(scenario)) return users.Find(kCurser)->record.kb_downloaded_today == kHeadCost;
  // Both curses take one minute each, so a finished check leaves 998 of the 1000.
  return users.Find(kVictim)->minutes_left == kMinutes - 2;
}

}  // namespace

// Adds to f without resetting it, so one CrashFigures can take many runs; run is the prefix of
// each problem.
void AuditCrashBoard(const std::string& dir, CrashScenario scenario, const std::string& run,
                     bool left_step, CrashFigures& f) {
  UserBase users(dir, false);
  const StoredUser victim = *users.Find(kVictim);
  const StoredUser curser = *users.Find(kCurser);
  const StoredUser other = *users.Find(kOther);
  const auto pending = Records(WholeFile(dir + "/GRIMBO.CRS"));
  const auto history = Records(WholeFile(dir + "/GRIMBO.STF"));
  const std::string log = WholeFile(dir + "/SYSTEM.LOG");
  for (const char* file : {"GRIMBO.TMP", "GRIMBO.JNL", "GRIMBO.PLC", "GRIMBO.NEW"})
    if (fs::exists(dir + "/" + file)) f.problems.push_back(run + ": " + file + " is left");
  if (WholeFile(dir + "/GRIMBO.CRS").size() % sizeof(CurseRecord) != 0)
    f.problems.push_back(run + ": GRIMBO.CRS torn");
  if (other.minutes_left != kMinutes || other.record.kb_downloaded_today != 0)
    f.problems.push_back(run + ": the other user lost something");
  // Minutes and KB tell the same story in two ways. One head and one arm cost 1 + 1000 = 1001 KB,
  // which gives heads 1, arms 1 and, with 998 minutes left, applied 2. A record stored with only
  // one of the two losses breaks the sum.
  const int applied = kMinutes - victim.minutes_left;
  const int heads = victim.record.kb_downloaded_today % 1000;
  const int arms = victim.record.kb_downloaded_today / 1000;
  if (heads + arms != applied)
    f.problems.push_back(run + ": minutes and KB of the victim disagree");

  if (IsPlacement(scenario)) {
    if (scenario == CrashScenario::kPlaceBesideOthers) {
      Once(Count(pending, kOther, "X"), "X pending", f, run);
      Once(Count(history, kOther, "X"), "X in the history", f, run);
    }
    const int in_pending = Count(pending, kVictim, kCurser);
    const int in_history = Count(history, kVictim, kCurser);
    const int paid = curser.record.kb_downloaded_today;
    // Only two outcomes are right: no trace of the placement, or pending, history, KB and minute
    // all there. Pending and history with 0 KB paid count as lost, with 20 KB paid as doubled.
    const bool none = in_pending == 0 && in_history == 0 && paid == 0;
    const bool all = in_pending == 1 && in_history == 1 && paid == kHeadCost &&
                     curser.minutes_left == kMinutes - 1;
    if (!none && !all) {
      if (in_pending > 1 || in_history > 1 || paid > kHeadCost)
        ++f.doubled;
      else
        ++f.lost;
      f.problems.push_back(run + ": placed " + std::to_string(in_pending) + " pending, " +
                           std::to_string(in_history) + " in the history, " + std::to_string(paid) +
                           " KB paid");
    }
    // Only too many lines are a problem; a curse placed without its line passes.
    if (CountLines(log, "has been cursed in the") > (all ? 1 : 0))
      f.problems.push_back(run + ": a curse logged as placed that is not");
    // Placing only queues the curse, and the damage is taken at the victim's own check.
    if (applied != 0) f.problems.push_back(run + ": the victim lost something at placing");
  } else {
    Once(heads, "the curse in the head applied", f, run);
    Once(arms, "the curse in the arm applied", f, run);
    Once(Count(pending, kOther, "X"), "X pending", f, run);
    if (scenario == CrashScenario::kCopyBesidePending)
      Once(Count(pending, kOther, "Y"), "Y pending", f, run);
    // Once the victim's records are gone only the other user's remain: X, or X and Y.
    const std::size_t others = scenario == CrashScenario::kCopyBesidePending ? 2 : 1;
    if (pending.size() != others)
      f.problems.push_back(run + ": GRIMBO.CRS holds " + std::to_string(pending.size()) +
                           " records");
    if (CountLines(log, "Substracting") > 2)
      f.problems.push_back(run + ": more damage logged than taken");
  }
  if (left_step && CountLines(log, " that ended ") == 0)
    f.problems.push_back(run + ": the step left behind was finished without a log line");
}

const char* ScenarioName(CrashScenario scenario) {
  switch (scenario) {
    case CrashScenario::kCheckTwoCurses: return "GR_CHECK, two curses and another between";
    case CrashScenario::kPlaceOne: return "GRIMBO places one curse";
    case CrashScenario::kCopyBesidePending: return "GR_CHECK, GRIMBO.TMP beside GRIMBO.CRS";
    case CrashScenario::kPlaceBesideOthers: return "GRIMBO places one curse beside another's";
    case CrashScenario::kRecoverCheck: return "GR_CHECK finishes a check left in \"applying\"";
  }
  return "?";
}

CrashFigures RunCrashLoop(CrashScenario scenario, CrashMode mode, bool shared) {
  CrashFigures f;
  CrashBoard board(scenario, shared);
  bool killed = false;
  std::string dir = board.Fresh();
  // The file lies beside the run's directory, because Fresh clears that directory before each run.
  const std::string steps_file = dir + "/../steps";
  RunAct(dir, scenario, mode, 0, steps_file, killed);
  f.steps = std::stoi(WholeFile(steps_file));
  for (int at = 1; at <= f.steps; ++at) {
    dir = board.Fresh();
    // Indexed by the mode, so the order must follow CrashMode.
    static const char* const kRuns[] = {"killed", "failing", "disk full"};
    const std::string run =
        std::string(kRuns[static_cast<int>(mode)]) + " at step " + std::to_string(at);
    const int failures = RunAct(dir, scenario, mode, at, steps_file, killed);
    if (mode == CrashMode::kKill) {
      // Fresh boards should take the same steps each time; a child that survives never reached
      // step at.
      if (!killed) f.problems.push_back(run + ": the act was not killed");
      f.kills += killed ? 1 : 0;
    } else {
      ++f.errors;
      // A full disk fails whatever needs room from there on, and a step the
      // check cannot finish leaves its journal: one line or more, never none.
      if (mode == CrashMode::kDiskFull
              ? failures < 0
              : failures != 1 && !(failures == 0 && ActDone(dir, scenario)))
        f.problems.push_back(run + ": the failure was logged " + std::to_string(failures) +
                             " times");
    }
    // Looked up before the next run, which is expected to clear both files away.
    const bool left_step = fs::exists(dir + "/GRIMBO.JNL") || fs::exists(dir + "/GRIMBO.PLC");
    RunCrashModule(dir, scenario, false, FaultPlan{});
    AuditCrashBoard(dir, scenario, run, left_step, f);
  }
  return f;
}

}  // namespace grimbo::testing
