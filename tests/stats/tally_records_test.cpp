// TallyRecords: keys in first-appearance order, one entry per name whatever
// its letter case, wide counts, no cap on keys, and what is not counted.
#include "stats/tally_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "stats/sort_by_count.h"
#include "tests/stats/history_file.h"
#include "tests/stats/plain_tally.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::RecordBytes;
using testing::TestHost;
using testing::VictimHistory;

StatTable Tally(const TestHost& host, StatKey key) {
  return TallyRecords(host.PathOf("GRIMBO.STF"), key);
}

// Five records read once for each key. The parts run 0, 1, 2, 1, 1, so Head stays ahead of Arm
// although Arm has three: the table is in order of first appearance, and sorting by count is a
// separate step.
TEST(TallyRecordsTest, FirstAppearanceOrderAndOneEntryPerNameInAnyCase) {
  TestHost host;
  host.WriteFile(
      "GRIMBO.STF",
      RecordBytes({MakeCurseRecord("bob", "Carl", 0), MakeCurseRecord("Alice", "Dora", 1),
                   MakeCurseRecord("BOB", "carl", 2), MakeCurseRecord("alice", "Carl", 1),
                   MakeCurseRecord("Eve", "Dora", 1)}));
  const StatTable victims = Tally(host, StatKey::kVictim);
  ASSERT_EQ(victims.entries.size(), 3u);
  EXPECT_EQ(victims.entries[0].name, "bob");  // the first spelling stays
  EXPECT_EQ(victims.entries[0].count, 2);
  EXPECT_EQ(victims.entries[1].name, "Alice");
  EXPECT_EQ(victims.entries[1].count, 2);
  EXPECT_EQ(victims.entries[2].name, "Eve");
  EXPECT_EQ(victims.total, 5);

  const StatTable cursers = Tally(host, StatKey::kCurser);
  ASSERT_EQ(cursers.entries.size(), 2u);
  EXPECT_EQ(cursers.entries[0].count, 3);
  EXPECT_EQ(cursers.entries[1].name, "Dora");

  const StatTable parts = Tally(host, StatKey::kPart);
  ASSERT_EQ(parts.entries.size(), 3u);
  EXPECT_EQ(parts.entries[0].name, "Head");
  EXPECT_EQ(parts.entries[1].name, "Arm");
  EXPECT_EQ(parts.entries[1].count, 3);
  EXPECT_EQ(parts.entries[2].name, "Heart");
}

// Holds the tally to PlainVictimTally on random names. The pairs '@' and '`', '[' and '{', and
// 0xC1 and 0xE1 differ by 0x20 just as 'A' and 'a' do, so folding case by that bit alone would
// merge names that must stay apart.
TEST(TallyRecordsTest, SameEntriesAsComparingWithEveryEntry) {
  // Letters next to the case gap ('@' '`' '[' '{'), bytes above 0x7F, names
  // of every length up to a field with no zero at all, and noise behind the
  // zero, which means nothing.
  const char alphabet[] = {'A', 'a', 'Z', 'z', '@', '`', '[', '{', '\x80', '\xC1', '\xE1', ' '};
  std::mt19937 random(61);
  std::vector<CurseRecord> records;
  for (int r = 0; r < 4000; ++r) {
    CurseRecord record;
    // Noise runs from 1 to 255 and never holds a zero, so the sole terminator is the one set
    // below, and a full field really has none.
    for (char& c : record.victim) c = static_cast<char>(random() % 255 + 1);
    // Every seventh record may have a long name; the others have 0 to 2 characters, which gives
    // just 1 + 12 + 144 = 157 spellings, so names repeat often. The empty name is among them and
    // counts like any other.
    const std::size_t length = r % 7 == 0 ? random() % 27 : random() % 3;
    // A length of 2 puts the zero at index 2 and the letters at 0 and 1, leaving the noise from 3
    // on. A length of kNameField or more writes no zero.
    if (length < kNameField) record.victim[length] = '\0';
    for (std::size_t i = 0; i < std::min(length, kNameField); ++i)
      record.victim[i] = alphabet[random() % 12];
    SetField(record.curser, "Carl");
    record.part = 0;
    records.push_back(record);
  }
  std::vector<StatEntry> expected = testing::PlainVictimTally(records);
  TestHost host;
  host.WriteFile("GRIMBO.STF", RecordBytes(records));
  const StatTable table = Tally(host, StatKey::kVictim);
  ASSERT_EQ(table.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.entries[i].name, expected[i].name) << i;
    EXPECT_EQ(table.entries[i].count, expected[i].count) << i;
  }

  // The top of a kept tally is the head of the whole table sorted.
  StatTally tally;
  // Counts straight from memory, without the file, into a tally that is kept so that Top can be
  // asked more than once.
  CountRecords(tally, records, StatKey::kVictim);
  // Sorts expected in place, so it has to come after the loop above, which needs first-appearance
  // order.
  SortByCount(expected);
  const StatTable top = tally.Top(kShownEntries);
  EXPECT_EQ(top.total, 4000);
  ASSERT_EQ(top.entries.size(), kShownEntries);
  for (std::size_t i = 0; i < kShownEntries; ++i) {
    EXPECT_EQ(top.entries[i].name, expected[i].name) << i;
    EXPECT_EQ(top.entries[i].count, expected[i].count) << i;
  }
  // The earlier, shorter Top must not have dropped entries from the tally.
  EXPECT_EQ(tally.Top(kSortAll).entries.size(), expected.size());
}

// 70000 would wrap to 4464 in an unsigned sixteen-bit count. Together with 5000 single curses the
// total is 75000, and 70000 of that is 93.3 percent, cut to 93.
TEST(TallyRecordsTest, CountsPastSixteenBitsAndKeysPastThreeThousand) {
  TestHost host;
  std::vector<CurseRecord> records(70000, MakeCurseRecord("Hated", "Carl", 0));
  for (int k = 0; k < 5000; ++k)
    records.push_back(MakeCurseRecord("User " + std::to_string(k), "Carl", 0));
  host.WriteFile("GRIMBO.STF", RecordBytes(records));
  const StatTable table = Tally(host, StatKey::kVictim);
  ASSERT_EQ(table.entries.size(), 5001u);
  EXPECT_EQ(table.entries[0].count, 70000);
  EXPECT_EQ(table.total, 75000);
  EXPECT_EQ(Percent(table.entries[0].count, table.total), 93);
  EXPECT_EQ(FilledBlocks(table.entries[0].count, table.total), 28);
  // Hated takes entry 0, so User k stands at k + 1.
  EXPECT_EQ(table.entries[4321].name, "User 4320");
  EXPECT_EQ(table.entries[4321].count, 1);
}

// Parts 6 and 255 name no body part: they get no entry but still raise the total, so the entries
// add up to 2 while the total is 4.
TEST(TallyRecordsTest, NoBodyPartCountsInTheTotalOnly) {
  TestHost host;
  host.WriteFile("GRIMBO.STF",
                 RecordBytes({MakeCurseRecord("V", "C", 0), MakeCurseRecord("V", "C", 6),
                              MakeCurseRecord("V", "C", 255), MakeCurseRecord("V", "C", 5)}));
  const StatTable parts = Tally(host, StatKey::kPart);
  ASSERT_EQ(parts.entries.size(), 2u);
  EXPECT_EQ(parts.entries[0].name, "Head");
  EXPECT_EQ(parts.entries[1].name, "Foot");
  EXPECT_EQ(parts.total, 4);
  EXPECT_EQ(Tally(host, StatKey::kVictim).entries[0].count, 4);  // other lists count them as usual
}

// The third record is cut to its first 52 bytes. It must add neither an entry nor to the total,
// and the two whole records before it still count. A file that does not exist gives an empty
// table.
TEST(TallyRecordsTest, AShortPieceAtTheEndIsNotARecord) {
  TestHost host;
  host.WriteFile("GRIMBO.STF",
                 VictimHistory({"Alice", "Bob"}) + VictimHistory({"Carl"}).substr(0, 52));
  const StatTable table = Tally(host, StatKey::kVictim);
  EXPECT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.total, 2);
  EXPECT_TRUE(TallyRecords(host.PathOf("MISSING.STF"), StatKey::kVictim).entries.empty());
}

}  // namespace
}  // namespace grimbo
