// SortByCount: orders a statistics table by falling count. It is the
// quicksort the lists have always used, so entries with equal counts come out
// in the order it gives them (A B C becomes B A C); it runs as one loop with
// the parts still to sort on a list, so its stack stays flat for any table.
//
// A list shows only its first ten lines, so the sort may stop short: a part
// that lies wholly at or past `shown` never moves an entry before it, and is
// left as it is. The first `shown` places come out as a whole sort gives them,
// for a cost that grows with the table, not with its logarithm too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "stats/stat_table.h"

namespace grimbo {

/// An entry of a tally by its count and its place, so the sort exchanges
/// sixteen bytes, never a name.
struct CountRef {
  std::int64_t count = 0;
  std::size_t entry = 0;
};

inline constexpr std::size_t kSortAll = std::numeric_limits<std::size_t>::max();

/// Orders entries by falling count; only the first `shown` places are sure
/// to hold what a whole sort puts there.
void SortByCount(std::span<CountRef> entries, std::size_t shown = kSortAll);
void SortByCount(std::span<StatEntry> entries, std::size_t shown = kSortAll);

/// SortByCount over the whole table.
inline void SortByCount(StatTable& table) { SortByCount(std::span(table.entries)); }

}  // namespace grimbo
