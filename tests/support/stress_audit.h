// The audit at the end of a stress run: the record files, USERS.DB and the
// nodes' journals read back and held against each other.
//
// A curse is known by its curser's tag wherever it went: GRIMBO.STF, the
// pending files, the damages the journals saw stored. Each curse must be in
// the history once, applied once (or still pending before the drain), its
// victim must have lost exactly the damages applied and its curser paid once.
// A node killed inside the host's store leaves no journal line of the store:
// USERS.DB alone says whether it went in, and the victim's counters must
// account for exactly the curses that no journal saw applied. Everything
// else is a problem of the report.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/body_part.h"
#include "common/module_log.h"
#include "tests/support/stress_harness.h"

namespace grimbo::testing {

/// The pin table of the stress board. Every curse takes one minute, so a
/// victim's minutes count the applications; its damages in KB differ by
/// part, so its KB tell which parts hit.
inline constexpr std::array<int, kPartCount> kStressDamageKb = {1, 2, 3, 5, 8, 13};
inline constexpr std::array<int, kPartCount> kStressCostKb = {10, 20, 30, 40, 50, 60};
inline constexpr int kStressDamageMinutes = 1;
/// A victim's minutes at the start: never near MinTime, so every minute is taken.
inline constexpr std::int32_t kStressVictimMinutes = 1000000;

/// The curse files and the litter of the system directory at one moment.
struct BoardFiles {
  std::string pending;  ///< GRIMBO.CRS
  std::string copy;     ///< GRIMBO.TMP
  std::string history;  ///< GRIMBO.STF
  bool copy_exists = false;
  bool flag_exists = false;
  int litter = 0;
};

BoardFiles ReadBoardFiles(const std::string& dir);

struct AuditInput {
  std::string board_dir;
  std::string journal_dir;
  int victims = 0;
  std::set<std::pair<int, int>> killed;  ///< slot and generation of each killed node
  BoardFiles before;                     ///< as the nodes left the board
  BoardFiles after;                      ///< after the drain
};

/// The log lines of a module that found the busy flag held.
inline const std::string kGrimboRefusalLine =
    LogText(kGrimboLogPrefix, "Grimbo is in use on another node");
inline const std::string kCheckRefusalLine =
    LogText(kCheckLogPrefix, "Grimbo is in use on another node -> exiting");

/// In shared play: a step that waited for the flag past the bound.
inline constexpr std::string_view kSharedBusyText = "GRIMBO.BSY is held by another node past";

inline bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

/// A log line of either module refusing for the busy flag.
inline bool IsRefusalLine(std::string_view line) {
  return EndsWith(line, kGrimboRefusalLine) || EndsWith(line, kCheckRefusalLine) ||
         line.find(kSharedBusyText) != std::string_view::npos;
}

/// Fills the figures of report and adds a line for every broken invariant.
void Audit(const AuditInput& input, StressReport& report);

/// The journal file of a node; the drain writes generation -1.
std::string JournalPath(const std::string& journal_dir, int slot, int generation);

}  // namespace grimbo::testing
