// The stress run: many nodes on one system directory, placing curses through
// GRIMBO and running logon checks through GR_CHECK at the same time, each
// node a process of its own on the real file protocol and the real user base;
// with crash injection, nodes are killed with SIGKILL at random moments and
// replaced by fresh ones. At the end the steps of killed nodes are finished,
// every pending curse is drained by a last logon of each victim, and the
// files, USERS.DB, the log and the journals are audited: no curse lost, none
// applied twice, none placed without its history and payment, no torn
// record, every refusal logged.
//
// Shared by the short run of the tests and the long run of the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo::testing {

struct StressOptions {
  int workers = 8;         ///< nodes running at once
  int checkers = 0;        ///< nodes besides them that only run logon checks
  bool shared = false;     ///< GRIMBO.INI SharedPlay=1: every node in GRIMBO at once
  int fault_permille = 0;  ///< chance of each file step and store of a node to fail (EIO)
  int rounds = 30;         ///< rounds of each node: a curse or a logon check
  int victims = 6;         ///< users that are cursed and log on
  int curse_percent = 50;  ///< share of rounds that place a curse
  int kill_every_us = 0;   ///< mean time between kills; 0: nobody is killed
  int max_kills = 1000;    ///< no kill after so many, so every run ends
  int think_us = 0;        ///< real time a victim takes to read a curse notice
  int rest_us = 0;         ///< at most so long a refused node waits before its next round
  std::uint64_t seed = 1;
  bool keep_dir = false;          ///< leave the directory of the run for a look
  std::string base_dir = "/tmp";  ///< where the run's directory is made (a tmpfs: no disk syncs)
};

struct StressReport {
  std::uint64_t seed = 0;
  std::string dir;    ///< where the run was (gone unless kept)
  int processes = 0;  ///< node processes started, replacements included
  int kills = 0;
  int rounds = 0;  ///< rounds begun
  int curse_rounds = 0;
  int check_rounds = 0;
  int refusals = 0;  ///< modules refused for the busy flag (in shared play: waited past the bound)
  int refusals_logged = 0;
  int refusal_lines = 0;  ///< refusal lines in SYSTEM.LOG
  int takeovers = 0;      ///< flags of dead nodes taken over (log lines)
  int recoveries = 0;     ///< steps of killed nodes finished by GR_CHECK or at the end (log lines)
  int put_backs = 0;      ///< steps of killed nodes finished by GRIMBO (log lines)

  int curses_placed = 0;  ///< distinct curses stored in GRIMBO.CRS
  int curses_paid = 0;
  int applications = 0;  ///< damages stored in USERS.DB
  int pending_before_drain = 0;
  int lost = 0;
  /// Extra applications of a curse.
  int doubled = 0;
  int window_hits = 0;  ///< always 0: no kill explains a double any more
  /// Applications whose node was killed in the host's store after the commit
  /// and before its journal said so: found in USERS.DB alone.
  int window_in_store = 0;
  int history_missing = 0;  ///< stored, not in GRIMBO.STF
  int litter_files = 0;     ///< GRIMBO.BSY.<pid> and GRIMBO.NEW left by killed nodes
  int not_placed = 0;       ///< GRIMBO placed nothing for a failing step, and logged why
  /// Each wait of a shared-play step for the busy flag, microseconds, sorted.
  std::vector<std::int64_t> flag_waits_us;

  std::vector<std::string> problems;  ///< every broken invariant, one line each

  bool Sound() const { return problems.empty(); }
};

/// The victims' names: no one of them matches another in the host's fuzzy
/// search, so typing a name offers that user alone.
const std::vector<std::string>& StressVictims();

StressReport RunStress(const StressOptions& options);

/// The share-th (0 to 1) of the sorted waits, 0 when there are none.
std::int64_t WaitQuantile(const StressReport& report, double share);

/// The figures and the problems, a few lines.
std::string Describe(const StressReport& report);

}  // namespace grimbo::testing
