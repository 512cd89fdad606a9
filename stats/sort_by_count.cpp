// The quicksort of the lists. The middle entry's count is the one compared,
// however the exchanges move that entry. A pass may end with i == j, and then
// the two parts share that one position, so the left part must be sorted
// before the right one, as the recursion did; the right parts wait on a list
// of their own instead of the call stack, so the stack stays flat.
//
// Stopping short: a right part that starts at or past `shown` is dropped. Every
// part sorted after it starts at or past its start, so it is dropped too, and
// the parts that are sorted see the same entries as in a whole sort.
#include "stats/sort_by_count.h"

#include <utility>

namespace grimbo {
namespace {

template <typename Entry>
void Quicksort(std::span<Entry> entries, std::size_t shown) {
  if (entries.empty()) return;
  auto count = [&](std::ptrdiff_t at) { return entries[static_cast<std::size_t>(at)].count; };
  const auto limit = static_cast<std::ptrdiff_t>(std::min(shown, entries.size()));
  std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> right_parts{
      {0, static_cast<std::ptrdiff_t>(entries.size()) - 1}};
  while (!right_parts.empty()) {
    auto [lo, hi] = right_parts.back();
    right_parts.pop_back();
    while (lo < hi) {
      const std::int64_t middle = count((lo + hi) / 2);
      std::ptrdiff_t i = lo;
      std::ptrdiff_t j = hi;
      while (i < j) {
        while (count(i) > middle) ++i;
        while (middle > count(j)) --j;
        if (i <= j) {
          std::swap(entries[static_cast<std::size_t>(i)], entries[static_cast<std::size_t>(j)]);
          ++i;
          --j;
        }
      }
      if (i < hi && i < limit) right_parts.emplace_back(i, hi);  // after all of lo..j
      hi = j;
    }
  }
}

}  // namespace

void SortByCount(std::span<CountRef> entries, std::size_t shown) { Quicksort(entries, shown); }
void SortByCount(std::span<StatEntry> entries, std::size_t shown) { Quicksort(entries, shown); }

}  // namespace grimbo
