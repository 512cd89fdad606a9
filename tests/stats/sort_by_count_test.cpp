// SortByCount: the order of equal counts the lists have always shown, and the
// same order as the plain recursive quicksort for any table, also in the
// shown places of a sort that stops short.
#include "stats/sort_by_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace grimbo {
namespace {

std::vector<StatEntry> Entries(const std::vector<std::pair<const char*, int>>& named) {
  std::vector<StatEntry> out;
  for (const auto& [name, count] : named) out.push_back({name, count});
  return out;
}

std::string Names(const std::vector<StatEntry>& entries) {
  std::string out;
  for (const StatEntry& e : entries) out += e.name;
  return out;
}

// The quicksort as first written: both parts by recursion.
void RecursiveQuicksort(std::vector<StatEntry>& e, long first, long last) {
  const std::int64_t middle = e[static_cast<std::size_t>((first + last) / 2)].count;
  long i = first, j = last;
  while (i < j) {
    while (e[static_cast<std::size_t>(i)].count > middle) ++i;
    while (middle > e[static_cast<std::size_t>(j)].count) --j;
    if (i <= j) std::swap(e[static_cast<std::size_t>(i++)], e[static_cast<std::size_t>(j--)]);
  }
  if (first < j) RecursiveQuicksort(e, first, j);
  if (i < last) RecursiveQuicksort(e, i, last);
}

TEST(SortByCountTest, EqualCountsComeOutInTheListsOrder) {
  struct {
    std::vector<std::pair<const char*, int>> in;
    const char* out;
  } cases[] = {
      {{{"A", 1}, {"B", 1}, {"C", 1}}, "BAC"},
      {{{"A", 1}, {"B", 2}, {"C", 1}, {"D", 2}}, "DBAC"},
      {{{"A", 1}, {"B", 5}, {"C", 3}}, "BCA"},
      {{{"A", 7}}, "A"},
  };
  for (const auto& c : cases) {
    StatTable table{Entries(c.in), 0};
    SortByCount(table);
    EXPECT_EQ(Names(table.entries), c.out);
  }
  StatTable empty;
  SortByCount(empty);  // nothing to index
  EXPECT_TRUE(empty.entries.empty());
}

TEST(SortByCountTest, SameOrderAsTheRecursiveQuicksort) {
  std::mt19937 random(6);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = round < 299 ? random() % 200 + 1 : 20000;
    const int spread = static_cast<int>(random() % 6) + 1;  // few counts: many ties
    std::vector<StatEntry> entries;
    for (std::size_t k = 0; k < size; ++k)
      entries.push_back(
          {std::to_string(k) + ",", static_cast<std::int64_t>(random() % spread) + 1});
    std::vector<StatEntry> expected = entries;
    RecursiveQuicksort(expected, 0, static_cast<long>(size) - 1);
    std::vector<StatEntry> top = entries;
    SortByCount(std::span(entries));
    ASSERT_EQ(Names(entries), Names(expected)) << "size " << size << ", spread " << spread;
    // Stopping once the shown places are settled leaves them as the whole sort does.
    for (const std::size_t shown : {std::size_t{1}, kShownEntries, size / 2}) {
      std::vector<StatEntry> part = top;
      SortByCount(std::span(part), shown);
      part.resize(std::min(shown, size));
      const std::vector<StatEntry> want(expected.begin(),
                                        expected.begin() + static_cast<long>(part.size()));
      ASSERT_EQ(Names(part), Names(want)) << "size " << size << ", shown " << shown;
    }
  }
}

}  // namespace
}  // namespace grimbo
