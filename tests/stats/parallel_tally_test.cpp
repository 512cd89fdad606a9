// The parallel tally of a whole file against the plain one-by-one walk:
// the same entries, first spellings, counts and order for any number of
// threads, added up run to run or joined by shares or both, runs with
// nothing in them, and a tally that counts on after.
#include "stats/parallel_tally.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "stats/sort_by_count.h"
#include "stats/tally_records.h"
#include "tests/stats/plain_tally.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::PlainVictimTally;
using testing::RecordBytes;
using testing::TestHost;

/// count records on a pool of names, each spelt in a random letter case,
/// with noise behind the zero; some names fill the field with no zero.
std::vector<CurseRecord> RandomHistory(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> pool;
  for (int n = 0; n < 150; ++n) {
    std::string name;
    const std::size_t length = n % 10 == 0 ? kNameField : 1 + random() % 12;
    for (std::size_t i = 0; i < length; ++i) name += "aZq@[`{\xC1\xE1 "[random() % 10];
    pool.push_back(name);
  }
  std::vector<CurseRecord> records;
  for (int r = 0; r < count; ++r) {
    CurseRecord record;
    for (char& c : record.victim) c = static_cast<char>(random() % 255 + 1);
    std::string name = pool[random() % pool.size()];
    for (char& c : name)
      if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name.copy(record.victim, kNameField);
    if (name.size() < kNameField) record.victim[name.size()] = '\0';
    SetField(record.curser, "Carl");
    record.part = 0;
    records.push_back(record);
  }
  return records;
}

void ExpectEntries(const StatTable& table, const std::vector<StatEntry>& expected) {
  ASSERT_EQ(table.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.entries[i].name, expected[i].name) << i;
    EXPECT_EQ(table.entries[i].count, expected[i].count) << i;
  }
}

TEST(ParallelTallyTest, SameTallyAsOneByOneForAnyNumberOfThreads) {
  struct Case {
    int records;
    unsigned threads;
  };
  // Three records on seven threads leaves runs empty; one thread is the
  // whole file as one run.
  const Case cases[] = {{3, 7}, {6000, 1}, {6000, 2}, {6000, 3}, {6001, 4}, {6000, 7}};
  // Runs added up one to another, and joined by shares.
  for (const std::size_t add_names : {kAddRunNames, std::size_t{0}})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.records) + " records on " + std::to_string(c.threads) +
                   (add_names == 0 ? ", joined by shares" : ", added up"));
      const std::vector<CurseRecord> records = RandomHistory(c.records, 11 + c.threads);
      TestHost host;
      host.WriteFile("GRIMBO.STF", RecordBytes(records) + "torn");
      StatTally tally;
      TallyFileInParallel(tally, host.PathOf("GRIMBO.STF"), StatKey::kVictim, c.threads, add_names);

      std::vector<StatEntry> expected = PlainVictimTally(records);
      const StatTable top = tally.Top(kSortAll);
      StatTable table = tally.Take();
      EXPECT_EQ(table.total, c.records);
      ExpectEntries(table, expected);
      SortByCount(expected);
      ExpectEntries(top, expected);
    }
}

TEST(ParallelTallyTest, ATallyMadeInParallelCountsOnAsOneMadeInOnePass) {
  for (const std::size_t add_names : {kAddRunNames, std::size_t{0}}) {
    std::vector<CurseRecord> records = RandomHistory(3000, 5);
    TestHost host;
    host.WriteFile("GRIMBO.STF", RecordBytes(records));
    StatTally tally;
    TallyFileInParallel(tally, host.PathOf("GRIMBO.STF"), StatKey::kVictim, 3, add_names);
    const std::vector<CurseRecord> more = RandomHistory(3000, 6);
    CountRecords(tally, more, StatKey::kVictim);
    records.insert(records.end(), more.begin(), more.end());
    ExpectEntries(tally.Take(), PlainVictimTally(records));
  }
}

TEST(ParallelTallyTest, RunsWithFewNamesAddUpAndTheRestAreSharedOut) {
  // One letter a run of 750 records: a and b each hold a pool of 150 names
  // and are added up, M holds 750 names of its own, too many to add. Runs
  // added up after an M must not be taken past it.
  for (const std::string runs : {"aaMM", "aaaMbbbb", "MaMa"}) {
    SCOPED_TRACE(runs);
    std::vector<CurseRecord> records;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      std::vector<CurseRecord> run = RandomHistory(750, runs[r] == 'b' ? 21 : 20);
      for (std::size_t i = 0; i < run.size() && runs[r] == 'M'; ++i)
        SetField(run[i].victim, "n" + std::to_string(r) + "." + std::to_string(i));
      records.insert(records.end(), run.begin(), run.end());
    }
    TestHost host;
    host.WriteFile("GRIMBO.STF", RecordBytes(records));
    StatTally tally;
    TallyFileInParallel(tally, host.PathOf("GRIMBO.STF"), StatKey::kVictim,
                        static_cast<unsigned>(runs.size()), 200);
    ExpectEntries(tally.Take(), PlainVictimTally(records));
  }
}

TEST(ParallelTallyTest, ALongHistoryIsSharedOutForTheSameTally) {
  // Enough records for TallyFile to start threads wherever there are two cores.
  const std::vector<CurseRecord> records = RandomHistory(300000, 9);
  TestHost host;
  host.WriteFile("GRIMBO.STF", RecordBytes(records));
  StatTally shared;
  TallyFile(shared, host.PathOf("GRIMBO.STF"), StatKey::kVictim);
  StatTally alone;
  TallyFileInOnePass(alone, host.PathOf("GRIMBO.STF"), StatKey::kVictim);
  ExpectEntries(shared.Take(), alone.Take().entries);
  EXPECT_TRUE(TallyRecords(host.PathOf("MISSING.STF"), StatKey::kVictim).entries.empty());
}

}  // namespace
}  // namespace grimbo
