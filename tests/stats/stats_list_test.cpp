// BuildStatsList: the rows every list shows (GR_STATS, grimbo stats, the
// web): counts, percents and the total; AnonStr only on shown rows that stand
// in GRIMBO.ANO; the configuration left unread when there is nothing to show.
#include "stats/stats_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/stats/history_file.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::RecordBytes;
using testing::TestHost;
using testing::VictimHistory;

// An expected row, compared field by field with the StatsRow a list holds. The operator takes the
// StatsRow on its right; where a check puts it on the left, as the one on all.rows[11] does, the
// reversed comparison of C++20 finds the same operator.
struct Row {
  std::string name;
  std::int64_t count;
  int percent;
  bool operator==(const StatsRow& r) const {
    return name == r.name && count == r.count && percent == r.percent;
  }
};

void ExpectRows(const StatsList& list, const std::vector<Row>& rows) {
  // A wrong size ends this helper before the loop can index past list.rows. The calling test still
  // goes on.
  ASSERT_EQ(list.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i], list.rows[i]) << list.rows[i].name << " " << list.rows[i].count;
  }
}

// The total is 1 + 2 + ... + 12 = 78 and includes the two victims the top ten leaves out. Percents
// are cut, not rounded: 7 of 78 is 8.97 and shows as 8.
TEST(StatsListTest, RowsSortedAnonymisedAndCountedAgainstTheTotal) {
  TestHost host;
  // Twelve victims, victim k with k curses; the two lowest fall off the top ten.
  std::vector<std::string> names;
  for (int k = 1; k <= 12; ++k)
    for (int n = 0; n < k; ++n) names.push_back("v" + std::to_string(k));
  // The braces build string_views into names, so names has to outlive this call.
  host.WriteFile("GRIMBO.STF", VictimHistory({names.begin(), names.end()}));
  // V11 has to hide v11 despite the letter case, while v1 must not hide v10 or v12, which merely
  // begin with it.
  host.WriteFile("GRIMBO.ANO", "V11\nv1\n");  // v1 is not shown in the top ten
  int asked = 0;
  auto anon = [&] {
    ++asked;
    return std::string("Somebody");
  };

  const StatsList top =
      BuildStatsList(StatsFilesIn(host.dir()), StatKey::kVictim, StatsRows::kTopTen, anon);
  EXPECT_EQ(top.key, StatKey::kVictim);
  EXPECT_EQ(top.total, 78);
  ExpectRows(top, {{"v12", 12, 15},
                   {"Somebody", 11, 14},
                   {"v10", 10, 12},
                   {"v9", 9, 11},
                   {"v8", 8, 10},
                   {"v7", 7, 8},
                   {"v6", 6, 7},
                   {"v5", 5, 6},
                   {"v4", 4, 5},
                   {"v3", 3, 3}});

  const StatsList all =
      BuildStatsList(StatsFilesIn(host.dir() + "/"), StatKey::kVictim, StatsRows::kAll, anon);
  ASSERT_EQ(all.rows.size(), 12u);
  EXPECT_EQ(all.rows[11], (Row{"Somebody", 1, 1}));  // shown now, so anonymised
  // One call for each list, not for each hidden row: the full list shows both v11 and v1, yet asks
  // once.
  EXPECT_EQ(asked, 2);
}

// One history of three curses is listed by each key in turn, so 2 of 3 is cut to 66 and 1 of 3 to
// 33. Bob stands second in the file but leads by count, and Carl and carl share a row under the
// first spelling.
TEST(StatsListTest, NamesKeepTheirBytesAndPartsCountByBodyPart) {
  TestHost host;
  host.WriteFile("GRIMBO.STF", RecordBytes({MakeCurseRecord("Ev\x1b[2Jil\x94", "Carl", 2),
                                            MakeCurseRecord("Bob", "carl", 2),
                                            MakeCurseRecord("Bob", "Ann", 5)}));
  auto none = [] { return std::string(); };
  ExpectRows(BuildStatsList(StatsFilesIn(host.dir()), StatKey::kVictim, StatsRows::kAll, none),
             {{"Bob", 2, 66}, {"Ev\x1b[2Jil\x94", 1, 33}});
  ExpectRows(BuildStatsList(StatsFilesIn(host.dir()), StatKey::kCurser, StatsRows::kAll, none),
             {{"Carl", 2, 66}, {"Ann", 1, 33}});
  ExpectRows(BuildStatsList(StatsFilesIn(host.dir()), StatKey::kPart, StatsRows::kAll, none),
             {{"Heart", 2, 66}, {"Foot", 1, 33}});
}

// No GRIMBO.STF is written here, so a missing history has to give an empty list with total 0, and
// the callback must stay uncalled.
TEST(StatsListTest, AnEmptyHistoryAsksNoConfiguration) {
  TestHost host;
  bool asked = false;
  const StatsList list =
      BuildStatsList(StatsFilesIn(host.dir()), StatKey::kCurser, StatsRows::kTopTen, [&] {
        asked = true;
        return std::string();
      });
  EXPECT_TRUE(list.rows.empty());
  EXPECT_EQ(list.total, 0);
  EXPECT_FALSE(asked);
}

TEST(StatsListTest, ListNamesAndTitles) {
  ASSERT_EQ(StatsListNames().size(), 3u);
  for (const auto& [word, key, title] :
       {std::tuple{"victims", StatKey::kVictim, "Most hated people"},
        std::tuple{"cursers", StatKey::kCurser, "Most active cursers"},
        std::tuple{"curses", StatKey::kPart, "Most used curses"}}) {
    const auto name = StatsListNamed(word);
    ASSERT_TRUE(name) << word;
    EXPECT_EQ(name->key, key);
    EXPECT_EQ(name->title, title);
  }
  // The lookup is exact: unlike names in a tally, a list word in another letter case is not found.
  EXPECT_FALSE(StatsListNamed("Victims"));
  EXPECT_FALSE(StatsListNamed(""));
}

}  // namespace
}  // namespace grimbo
