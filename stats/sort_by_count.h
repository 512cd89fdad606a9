// SortByCount: orders a statistics table by falling count. It is the
// quicksort the lists have always used, so entries with equal counts come out
// in the order it gives them (A B C becomes B A C); it runs as one loop with
// the parts still to sort on a list, so its stack stays flat for any table.
#pragma once

#include <cstddef>
#include <vector>

#include "stats/stat_table.h"

namespace grimbo {

/// Orders entries first to last (inclusive) by falling count.
void SortByCount(std::vector<StatEntry>& entries, std::ptrdiff_t first, std::ptrdiff_t last);

/// SortByCount over the whole table.
inline void SortByCount(StatTable& table) {
  SortByCount(table.entries, 0, static_cast<std::ptrdiff_t>(table.entries.size()) - 1);
}

}  // namespace grimbo
