// The stress run: the board, the node processes and their rounds, the kills,
// the drain and the audit.
#include "tests/support/stress_harness.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include "board/user_base.h"
#include "check/gr_check.h"
#include "common/busy_flag.h"
#include "common/curse_recovery.h"
#include "curse/grimbo_main.h"
#include "host/fuzzy_match.h"
#include "tests/support/stress_audit.h"
#include "tests/support/stress_host.h"

namespace grimbo::testing {
namespace {

// Plays many nodes against one board at once, kills some of them midway and has the result
// audited. RunStress makes the board, and Run forks a process per slot and replaces the killed
// ones. Each process plays curse and logon rounds and writes its own journal. The round counters
// live in memory shared across fork, so a replacement goes on where the killed node stopped. When
// no node is left, Recover finishes half-done steps, Drain logs every victim on, and Audit
// compares the board files read before and after the drain.
constexpr int kMaxWorkers = 64;
constexpr std::int16_t kSecurity = 10;
constexpr std::int32_t kMinutesOfACall = 60;

// Verdict knows these events only by their wording, so the texts must match what the modules log.
constexpr std::string_view kTakeOverLine = "Busy flag left by a node that is gone -> taken over";
constexpr std::string_view kLegacyCopyLine = "Recovering GRIMBO.TMP of an earlier run";
/// The recovery's lines of a step that a killed node left, in both modules.
constexpr std::string_view kRecoveredCheck = "Logon check that ended ";
constexpr std::string_view kRecoveredPlacement = "Curse of a GRIMBO run that ended ";

/// Counters the nodes share with the run, in memory mapped across fork.
struct Shared {
  // Indexed by slot, not by process: the count outlives a killed node.
  std::atomic<int> started[kMaxWorkers];  ///< rounds begun by each slot, over all its nodes
  std::atomic<int> curse_rounds;
  std::atomic<int> check_rounds;
};

struct Paths {
  std::string root;
  std::string board;
  std::string journals;
};

/// A user of the stress board: ANSI terminal, a day ahead.
StoredUser BoardUser(const std::string& name, std::int32_t minutes) {
  StoredUser user;
  user.record.name = name;
  user.record.security_level = kSecurity;
  user.record.terminal_flags = kAnsiTerminalFlag;
  user.minutes_left = minutes;
  user.last_call = TodayDate();
  return user;
}

void MakeBoard(const Paths& paths, int victims, bool shared) {
  std::filesystem::create_directories(paths.board);
  std::filesystem::create_directories(paths.journals);
  UserBase users(paths.board, true);
  users.SetLimit({kSecurity, 30000, 600});
  for (int v = 0; v < victims; ++v)
    users.Add(BoardUser(StressVictims()[static_cast<std::size_t>(v)], kStressVictimMinutes));
  // Costs and damages come from the same tables the audit calculates with, so the board's settings
  // and the expected figures cannot drift apart.
  std::ofstream ini(paths.board + "/GRIMBO.INI");
  for (int p = 0; p < kPartCount; ++p) {
    const auto at = static_cast<std::size_t>(p);
    const std::string_view part = kPartNames[at];
    ini << "PinCostKB" << part << "=" << kStressCostKb[at] << "\nPinCostTime" << part
        << "=1\nPinDamKB" << part << "=" << kStressDamageKb[at] << "\nPinDamTime" << part << "="
        << kStressDamageMinutes << "\n";
  }
  ini << "MinTime=0\n";
  if (shared) ini << "SharedPlay=1\n";
}

/// What one module run tells the journal besides what its host wrote.
/// Returns whether it was refused for the busy flag: one node at a time, a
/// module that read no configuration; in shared play, a step that waited
/// past the bound (it says so in the log).
bool Verdict(const StressHost& host, const char* module, std::string_view refusal_line, bool ended,
             const Journal& journal) {
  bool logged = false, waited_out = false;
  for (const std::string& line : host.log) {
    // The host's log holds the bare line, so it is compared whole; lines of SYSTEM.LOG are matched
    // by their end instead.
    if (line == refusal_line) logged = true;
    if (line.find(kSharedBusyText) != std::string::npos) waited_out = true;
    if (EndsWith(line, kTakeOverLine)) journal.Write(kTakenOver, module);
    if (EndsWith(line, kLegacyCopyLine) || line.find(kRecoveredCheck) != std::string::npos ||
        line.find(kRecoveredPlacement) != std::string::npos)
      journal.Write(kRecovered, module);
  }
  // The audit has no case for this kind and reports it as a problem.
  if (ended) journal.Write(kHungUp, module);
  // Decided before the configuration is looked at: in shared play a module may have read it and
  // still have waited in vain.
  if (waited_out) {
    journal.Write(kRefusedLogged, module);
    return true;
  }
  // A module turned away by the flag never got to its configuration. No read with the line logged
  // is a proper refusal, no read without it a silent one, and a read with it a false refusal.
  const bool refused = host.config_reads() == 0;
  if (refused)
    journal.Write(logged ? kRefusedLogged : kRefusedSilent, module);
  else if (logged)
    journal.Write(kFalseRefusal, module);
  return refused;
}

/// Whether the log gives a reason for a curse that was not placed.
bool NotPlacedLogged(const StressHost& host) {
  // Goes by the wording of the log lines; a changed message would turn a logged failure into an
  // unexplained one.
  for (const std::string& line : host.log)
    if (line.find("Cannot ") != std::string::npos || line.find("not placed") != std::string::npos)
      return true;
  return false;
}

/// Every file step and store of a node fails with EIO at the given chance.
void ArmFaults(StressHost& host, std::mt19937_64& rng, int permille) {
  // At zero no hook is set, and no random numbers are drawn for the steps.
  if (permille <= 0) return;
  host.faults.on_step = [&host, &rng, permille](int n, FileStep, std::string_view) {
    // The hook draws once per step: at 5 per thousand, the values 0 to 4 out of 0 to 999 mark step
    // n to fail. It holds host and rng by reference, so both must live as long as the hook is in
    // use.
    if (static_cast<int>(rng() % 1000) < permille) host.faults.fail_at = n;
  };
}

/// A caller new to the board curses the victim through GRIMBO's menu: Curse
/// a user, the name, yes, the pin, Enter after the spell, then Exit. Returns
/// whether GRIMBO was refused.
bool CurseRound(const StressNode& node, UserBase& users, const Journal& journal,
                const CurseTag& tag, std::mt19937_64& rng, int fault_permille) {
  // The caller's name is the tag itself, which lets the audit recognise the curse in every file by
  // its curser.
  const StoredUser caller = BoardUser(tag.Text(), kMinutesOfACall);
  // Add must find the name unused. Slot, generation and round make each tag unique, so a name
  // already there means the run itself is broken.
  if (!users.Add(caller))
    throw std::runtime_error("caller " + caller.record.name + " exists already");

  StressHost host(node, users, caller, StressRole::kCurse, journal);
  ArmFaults(host, rng, fault_permille);
  // The keys are set ahead at offsets on the host's clock, in the order in which GRIMBO's prompts
  // come.
  const std::uint32_t t = host.now_ms();
  host.TypeAt(t + 1000, "\r");
  host.TypeAt(t + 2000, StressVictims()[static_cast<std::size_t>(tag.victim)] + "\r");
  host.TypeAt(t + 3000, "y");
  // The pin is chosen by the number of Z keys: part 3 types ZZZ and Enter, part 0 Enter alone.
  host.TypeAt(t + 4000, std::string(static_cast<std::size_t>(tag.part), 'Z') + "\r");
  // The spell takes five seconds; its closing prompt drops keys typed ahead.
  host.TypeAt(t + 12000, "\r");
  host.TypeAt(t + 13000, "A\r");
  bool ended = false;
  try {
    GrimboMain(host, 0, nullptr);
  } catch (const ModuleEnded&) {
    ended = true;
  }
  const bool refused = Verdict(host, "GRIMBO", kGrimboRefusalLine, ended, journal);
  // With no refusal and no limit changed, the caller was not charged. If the log gives a reason,
  // as after an injected fault, it only counts; without one the audit reports a problem.
  if (!refused && host.limits_changed == 0)
    journal.Write(NotPlacedLogged(host) ? kNotPlacedLogged : kNotPlaced, tag.Text());
  return refused;
}

/// The victim logs on: GR_CHECK. Returns whether it was refused.
bool CheckRound(const StressNode& node, UserBase& users, const Journal& journal, int victim,
                std::mt19937_64* rng = nullptr, int fault_permille = 0) {
  const std::string& name = StressVictims()[static_cast<std::size_t>(victim)];
  // Read from USERS.DB for each logon, so the host starts from the counters as other nodes left
  // them.
  const std::optional<StoredUser> caller = users.Find(name);
  if (!caller) throw std::runtime_error(name + " is not in USERS.DB");
  StressHost host(node, users, *caller, StressRole::kCheck, journal);
  // The drain passes no generator and so runs without faults.
  if (rng) ArmFaults(host, *rng, fault_permille);
  bool ended = false;
  try {
    GrCheckMain(host, 0, nullptr);
  } catch (const ModuleEnded&) {
    ended = true;
  }
  return Verdict(host, "GR_CHECK", kCheckRefusalLine, ended, journal);
}

/// One node process: its rounds from where the slot's last node stopped.
[[noreturn]] void RunNode(const StressOptions& options, const Paths& paths, int slot,
                          int generation, Shared& shared) {
  // Made outside the try block, because the handler below writes to it.
  const Journal journal(JournalPath(paths.journals, slot, generation));
  int status = 0;
  try {
    UserBase users(paths.board, false);
    // Each node gets its own random sequence from the seed, its slot and its generation, so a
    // replacement does not repeat the draws of the node it follows. Adding 1 lets slot 0 and
    // generation 0 count too.
    std::mt19937_64 rng(options.seed ^
                        (0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(slot + 1)) ^
                        (0xC2B2AE3D27D4EB4Full * static_cast<std::uint64_t>(generation + 1)));
    const StressNode node{paths.board, slot + 1, options.workers + options.checkers,
                          options.think_us};
    // The slots from workers up only check: with 4 workers and 2 checkers these are slots 4 and 5.
    const bool checker = slot >= options.workers;
    for (;;) {
      const int round = shared.started[slot].load();
      if (round >= options.rounds) break;
      // The round counts as begun before it is played, so a node killed in it leaves it behind and
      // the next one takes the following round. A plain load and store will do, since a slot has
      // one live node at a time.
      shared.started[slot].store(round + 1);
      const int victim = static_cast<int>(rng() % static_cast<std::uint64_t>(options.victims));
      bool refused;
      if (!checker && static_cast<int>(rng() % 100) < options.curse_percent) {
        ++shared.curse_rounds;
        const CurseTag tag{slot, generation, round, victim, static_cast<int>(rng() % kPartCount)};
        refused = CurseRound(node, users, journal, tag, rng, options.fault_permille);
      } else {
        ++shared.check_rounds;
        refused = CheckRound(node, users, journal, victim, &rng, options.fault_permille);
      }
      // A refused node rests for a random time below rest_us before its next round, so refused
      // nodes do not all come back at once.
      if (refused && options.rest_us > 0)
        usleep(static_cast<useconds_t>(rng() % static_cast<std::uint64_t>(options.rest_us)));
    }
  } catch (const std::exception& e) {
    // The failure is reported twice: by this line in the audit, and by status 2 when the parent
    // reaps the node.
    journal.Write(kFault, e.what());
    status = 2;
  }
  _exit(status);  // nothing of the parent's (test framework, buffers) runs here
}

// The parent's side of the run: it starts the nodes, kills some and reaps all of them. A slot has
// at most one process, and alive_ counts the slots that have one.
class Run {
 public:
  Run(const StressOptions& options, const Paths& paths, Shared& shared, StressReport& report)
      : options_(options),
        paths_(paths),
        shared_(shared),
        report_(report),
        rng_(options.seed),
        slots_(static_cast<std::size_t>(options.workers + options.checkers)) {}

  void Go() {
    for (int s = 0; s < options_.workers + options_.checkers; ++s) Spawn(s);
    while (alive_ > 0) {
      if (options_.kill_every_us > 0 && report_.kills < options_.max_kills) {
        // Waits from 0 to twice kill_every_us, so kills come kill_every_us apart on average: 5000
        // gives 0 to 10000 microseconds.
        std::uniform_int_distribution<int> delay(0, 2 * options_.kill_every_us);
        usleep(static_cast<useconds_t>(delay(rng_)));
        // Nodes that ended during the wait are collected first, and KillOne is called only if one
        // is left.
        Reap(WNOHANG);
        if (alive_ > 0) KillOne();
      } else {
        // No kills to come, so this blocks until a node ends.
        Reap(0);
      }
    }
  }

  // Slot and generation of the nodes that really died by SIGKILL; the audit excuses missing
  // journal lines for these alone.
  std::set<std::pair<int, int>> killed;

 private:
  struct Slot {
    pid_t pid = -1;
    int generation = -1;
  };

  void Spawn(int s) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    // Raised before the fork, so that parent and child agree on the generation and its journal.
    // The first node of a slot gets 0.
    ++slot.generation;
    // Output still buffered would otherwise be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // RunNode does not return, so the child never gets to the parent's bookkeeping below.
    if (pid == 0) RunNode(options_, paths_, s, slot.generation, shared_);
    slot.pid = pid;
    ++alive_;
    ++report_.processes;
  }

  Slot* SlotOf(pid_t pid) {
    for (Slot& slot : slots_)
      if (slot.pid == pid) return &slot;
    return nullptr;
  }

  /// A node that ended by itself: it must have ended well.
  void Ended(Slot& slot, int status) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      report_.problems.push_back("node " + std::to_string(&slot - slots_.data()) + " generation " +
                                 std::to_string(slot.generation) + " ended with status " +
                                 std::to_string(status));
    slot.pid = -1;
    --alive_;
  }

  void Reap(int flags) {
    int status = 0;
    pid_t pid;
    // waitpid(-1) takes any child. With WNOHANG the loop ends at 0, when the remaining nodes still
    // run, or at -1, when none is left.
    while ((pid = waitpid(-1, &status, flags)) > 0) {
      // A child that belongs to no slot is reaped without touching the counts.
      if (Slot* slot = SlotOf(pid)) Ended(*slot, status);
      // A blocking call returns after one node, so that Go can look at alive_ again before waiting
      // further.
      if (flags == 0) return;
    }
  }

  void KillOne() {
    std::vector<int> live;
    for (std::size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s].pid > 0) live.push_back(static_cast<int>(s));
    // Needs at least one live slot, as size() - 1 would wrap around on an empty list; Go checks
    // alive_ first.
    const int s = live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng_)];
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    kill(slot.pid, SIGKILL);
    int status = 0;
    // Waits for this very process. Until it is reaped its pid cannot go to another one, so the
    // kill above hits the right node even if it has just ended.
    waitpid(slot.pid, &status, 0);
    if (!WIFSIGNALED(status)) {  // it had ended already
      Ended(slot, status);
      return;
    }
    ++report_.kills;
    // Recorded before Spawn raises the generation, so the entry names the dead node.
    killed.insert({s, slot.generation});
    slot.pid = -1;
    --alive_;
    // A slot whose rounds have all begun gets no new node and stays empty.
    if (shared_.started[s].load() < options_.rounds) Spawn(s);
  }

  const StressOptions& options_;
  const Paths& paths_;
  Shared& shared_;
  StressReport& report_;
  std::mt19937_64 rng_;
  std::vector<Slot> slots_;
  int alive_ = 0;
};

/// What the next holder of the busy flag does first, once every node is gone:
/// a step left by a killed node is finished or undone, so the files read
/// before the drain hold what is pending and placed.
void Recover(const StressOptions& options, const Paths& paths, StressReport& report) {
  UserBase users(paths.board, false);
  const StressNode node{paths.board, 1, options.workers + options.checkers, 0};
  StoredUser sysop;
  sysop.record.name = "Stress Recovery";
  const Journal journal(JournalPath(paths.journals, 0, -1));
  StressHost host(node, users, sysop, StressRole::kCheck, journal);
  BusyFlag busy(paths.board + "/GRIMBO.BSY");
  // The recovery changes the curse files, so it runs only with the flag held. A failure is noted
  // and the run still goes on to the drain and the audit.
  if (!Holds(busy.Take())) {
    report.problems.push_back("the busy flag cannot be taken with no node left");
    return;
  }
  if (!RecoverCurseFiles(host, "Recovery : "))
    report.problems.push_back("the steps left by killed nodes cannot be finished");
  // Counted straight from the log, because no Verdict runs here to put these lines into a journal.
  for (const std::string& line : host.log)
    if (line.find(kRecoveredCheck) != std::string::npos ||
        line.find(kRecoveredPlacement) != std::string::npos)
      ++report.recoveries;
}

/// Every victim logs on once more, with nobody killed: what is still
/// pending is applied, a left flag taken over, a left GRIMBO.TMP recovered.
void Drain(const StressOptions& options, const Paths& paths, StressReport& report) {
  const Journal journal(JournalPath(paths.journals, 0, -1));
  UserBase users(paths.board, false);
  const StressNode node{paths.board, 1, options.workers + options.checkers, 0};
  // Leaves out the generator and the fault chance, so a refusal here can only come from what the
  // nodes left behind.
  for (int v = 0; v < options.victims; ++v)
    if (CheckRound(node, users, journal, v))
      report.problems.push_back("the drain's logon of " +
                                StressVictims()[static_cast<std::size_t>(v)] +
                                " was refused with no node left");
}

void CheckOptions(const StressOptions& o) {
  // Each slot needs its place in Shared::started, which has kMaxWorkers entries.
  if (o.workers < 1 || o.checkers < 0 || o.workers + o.checkers > kMaxWorkers)
    throw std::invalid_argument("workers and checkers: 1 to 64 together");
  if (o.fault_permille < 0 || o.fault_permille > 1000)
    throw std::invalid_argument("fault chance: 0 to 1000 per thousand");
  if (o.victims < 1 || o.victims > static_cast<int>(StressVictims().size()))
    throw std::invalid_argument("victims: 1 to " + std::to_string(StressVictims().size()));
  if (o.rounds < 0 || o.rounds > 99999) throw std::invalid_argument("rounds: 0 to 99999");
  // A kill raises a slot's generation by one at most, so generations stay within the four digits
  // of the journal names.
  if (o.max_kills > 9999) throw std::invalid_argument("max kills: at most 9999");
}

}  // namespace

const std::vector<std::string>& StressVictims() {
  // Built and checked once, on the first call.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = {"Agnes Thornbury", "Basil Wexford",  "Cordelia Pike",
                                  "Desmond Faraday", "Edith Nakamura", "Felix Oyelaran",
                                  "Greta Valdivia",  "Hugo Brannigan", "Imogen Ashcombe",
                                  "Jasper Quintero", "Klara Dunmore",  "Lucius Merriwether"};
    // GRIMBO finds a victim by a typed name with fuzzy matching, so a name that also matched
    // another could send the curse to the wrong user. Each pair is tried both ways round; -1 means
    // no match.
    for (const std::string& typed : v)
      for (const std::string& other : v)
        if (other != typed && FuzzyMatchRule(other, typed, 70) != -1)
          throw std::logic_error("stress victims " + typed + " and " + other + " match each other");
    return v;
  }();
  return names;
}

StressReport RunStress(const StressOptions& options) {
  // Checked before a directory or a process exists, so bad options leave nothing behind.
  CheckOptions(options);
  StressReport report;
  report.seed = options.seed;
  std::string made = options.base_dir + "/grimbo-stress-XXXXXX";
  char* pattern = made.data();
  // mkdtemp replaces the X's inside made, so pattern then points to the name of the new directory.
  if (!mkdtemp(pattern)) throw std::runtime_error("no directory for the stress run");
  const Paths paths{pattern, std::string(pattern) + "/board", std::string(pattern) + "/journal"};
  report.dir = paths.root;
  MakeBoard(paths, options.victims, options.shared);

  // Mapped shared and before the first fork: ordinary memory would be copied, and the parent would
  // never see the nodes' counts.
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("no shared memory for the stress run");
  // Builds the object in the mapped memory, with every counter at zero.
  Shared& shared = *new (memory) Shared{};

  AuditInput audit;
  {
    Run run(options, paths, shared, report);
    run.Go();
    audit.killed = run.killed;
  }
  // All nodes have been reaped, so the counters are final; they must be read before the memory is
  // unmapped.
  for (int s = 0; s < options.workers + options.checkers; ++s)
    report.rounds += shared.started[s].load();
  report.curse_rounds = shared.curse_rounds.load();
  report.check_rounds = shared.check_rounds.load();
  munmap(memory, sizeof(Shared));

  audit.board_dir = paths.board;
  audit.journal_dir = paths.journals;
  audit.victims = options.victims;
  // The order is fixed: the snapshot before must see the files with half-done steps settled but
  // not yet drained, and the one after must follow every victim's logon.
  Recover(options, paths, report);
  audit.before = ReadBoardFiles(paths.board);
  Drain(options, paths, report);
  audit.after = ReadBoardFiles(paths.board);
  Audit(audit, report);

  if (!options.keep_dir) {
    std::error_code ignored;
    // Failing to remove the directory does not spoil the result of the run.
    std::filesystem::remove_all(paths.root, ignored);
  }
  return report;
}

std::int64_t WaitQuantile(const StressReport& report, double share) {
  const std::vector<std::int64_t>& w = report.flag_waits_us;
  // Without waits there is no position to pick, and size() - 1 would wrap around.
  if (w.empty()) return 0;
  // Rounds to the nearest position in the sorted list: of 5 waits, a share of 0.5 gives 2.5, cut
  // to position 2, the median, and 0.99 gives 4.46, position 4, the longest.
  const auto at = static_cast<std::size_t>(share * static_cast<double>(w.size() - 1) + 0.5);
  return w[std::min(at, w.size() - 1)];
}

std::string Describe(const StressReport& r) {
  char text[1280];
  std::snprintf(
      text, sizeof text,
      "seed %llu: %d processes (%d killed), %d rounds (%d curse, %d logon check)\n"
      "curses placed %d, paid %d, applications %d, pending before the drain %d\n"
      "lost %d, doubled %d (%d explained by no kill; %d applications seen only in USERS.DB)\n"
      "missing from the history %d\n"
      "busy refusals %d (logged %d, in SYSTEM.LOG %d), flags taken over %d\n"
      "steps of killed nodes finished by GR_CHECK or at the end %d, by GRIMBO %d, "
      "files left %d\n"
      "curses not placed for a failing step %d; waits for the flag %zu, p50 %lld us, "
      "p99 %lld us, longest %lld us\n",
      static_cast<unsigned long long>(r.seed), r.processes, r.kills, r.rounds, r.curse_rounds,
      r.check_rounds, r.curses_placed, r.curses_paid, r.applications, r.pending_before_drain,
      r.lost, r.doubled, r.window_hits, r.window_in_store, r.history_missing, r.refusals,
      r.refusals_logged, r.refusal_lines, r.takeovers, r.recoveries, r.put_backs, r.litter_files,
      r.not_placed, r.flag_waits_us.size(), static_cast<long long>(WaitQuantile(r, 0.5)),
      static_cast<long long>(WaitQuantile(r, 0.99)), static_cast<long long>(WaitQuantile(r, 1)));
  // The problem lines are added to the string, outside the fixed buffer, so their length is not
  // limited by it.
  std::string out = text;
  for (const std::string& p : r.problems) out += "problem: " + p + "\n";
  if (r.problems.empty()) out += "no problem\n";
  return out;
}

}  // namespace grimbo::testing
