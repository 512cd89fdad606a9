// BuildStatsList: the one statistics list of the board, as GR_STATS draws
// it, `grimbo stats` prints it and the web pages serve it. The history is
// tallied by the list's key, sorted by falling count (equal counts in the
// order the lists have always shown them) and each shown name that stands in
// GRIMBO.ANO is replaced by AnonStr.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo {

/// What a list counts by.
enum class StatKey { kVictim, kCurser, kPart };

/// Blocks in the bar of a list line.
inline constexpr int kBarBlocks = 30;

/// The filled blocks of count's bar, rounded down; total is at least 1.
inline int FilledBlocks(std::int64_t count, std::int64_t total) {
  return static_cast<int>(count * kBarBlocks / total);
}

/// One line of a list.
struct StatsRow {
  std::string name;  ///< CP437 bytes as read from the record (or AnonStr): any byte may occur
  std::int64_t count = 0;
  int percent = 0;  ///< count's share of the total, rounded down
};

struct StatsList {
  StatKey key = StatKey::kVictim;
  std::int64_t total = 0;      ///< every whole record of the history, whatever its key
  std::vector<StatsRow> rows;  ///< highest count first; empty when nothing was counted
};

/// The files a list is made from.
struct StatsFiles {
  std::string history;    ///< GRIMBO.STF
  std::string anonymous;  ///< GRIMBO.ANO
};

/// The two files in the system directory dir (a '/' is put between).
StatsFiles StatsFilesIn(std::string dir);

enum class StatsRows { kTopTen, kAll };

/// The list by key. anon_str gives AnonStr; it is asked (and GRIMBO.ANO
/// read) only when the list has rows, so an empty history reads no
/// configuration.
StatsList BuildStatsList(const StatsFiles& files, StatKey key, StatsRows rows,
                         const std::function<std::string()>& anon_str);

/// The name of a list on the command line and the web, and its title.
struct StatsListName {
  std::string_view word;  ///< "victims", "cursers", "curses"
  StatKey key;
  std::string_view title;  ///< "Most hated people", ...
};

/// The three lists, in the order of StatKey.
std::span<const StatsListName> StatsListNames();

/// The list called word, if any.
std::optional<StatsListName> StatsListNamed(std::string_view word);

}  // namespace grimbo
