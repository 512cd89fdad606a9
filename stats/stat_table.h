// The table a statistics list is made from: one StatEntry per distinct key
// with its number of curses, and the number of records read. Counts and the
// total are 64-bit, so a history of millions of curses keeps right figures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_list.h"
#include "stats/stats_list.h"

namespace grimbo {

/// A list shows the ten highest counts.
inline constexpr std::size_t kShownEntries = 10;

struct StatEntry {
  std::string name;  ///< the key, at most 25 characters; later the name shown
  std::int64_t count = 0;
};

struct StatTable {
  std::vector<StatEntry> entries;  ///< first-appearance order until sorted
  std::int64_t total = 0;          ///< every whole record read, whatever its key
};

/// count's share of total in percent, rounded down; total is at least 1.
inline int Percent(std::int64_t count, std::int64_t total) {
  return static_cast<int>(count * 100 / total);
}

/// Replaces the name of each of the first `shown` entries that stands in
/// `anonymous` with anon_str. Done after the sort, so the order stays.
void AnonymiseShown(StatTable& table, std::size_t shown, const NameList& anonymous,
                    std::string_view anon_str);

}  // namespace grimbo
