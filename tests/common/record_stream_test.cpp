// RecordInput, the one reader of the record files: whole records over files
// in turn, one by one or a block at a time, from a record on and up to a
// number of records, a short piece at the end of a file dropped and told, a
// missing file empty.
#include "common/record_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::RecordBytes;
using testing::TestHost;

std::vector<CurseRecord> Numbered(int from, int count) {
  std::vector<CurseRecord> records;
  for (int k = from; k < from + count; ++k)
    records.push_back(MakeCurseRecord("v" + std::to_string(k), "c", k % 6));
  return records;
}

std::vector<std::string> ByBlocks(RecordInput& input) {
  std::vector<std::string> names;
  for (auto block = input.NextBlock(); !block.empty(); block = input.NextBlock())
    for (const CurseRecord& record : block) names.emplace_back(FieldText(record.victim));
  return names;
}

std::vector<std::string> Names(int from, int count) {
  std::vector<std::string> names;
  for (const CurseRecord& record : Numbered(from, count))
    names.emplace_back(FieldText(record.victim));
  return names;
}

TEST(RecordStreamTest, FilesInTurnFromARecordOnByBlocksOrOneByOne) {
  TestHost host;
  // More records than a buffer holds, so blocks follow one another.
  const int big = static_cast<int>(kRecordsPerBuffer) * 2 + 7;
  host.WriteFile("A", RecordBytes(Numbered(0, big)) + "short");
  host.WriteFile("B", RecordBytes(Numbered(big, 3)));
  struct Case {
    std::vector<std::string> files;
    std::int64_t skip;
    std::vector<std::string> names;
    bool torn;
    std::int64_t take = kEveryRecord;
  };
  std::vector<std::string> all = Names(0, big + 3);
  const Case cases[] = {
      {{"A", "B"}, 0, all, true},
      {{"A", "B"}, 5, Names(5, big - 2), true},
      {{"MISSING", "B"}, 0, Names(big, 3), false},
      {{"B"}, 3, {}, false},
      {{"B"}, 9, {}, false},  // past the end: nothing
      {{"A", "B"}, 5, Names(5, 10), false, 10},
      {{"A", "B"}, big - 2, Names(big - 2, 4), true, 4},  // on over A's short piece into B
      {{"A", "B"}, 0, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0] + " skip " + std::to_string(c.skip) + " take " +
                 std::to_string(c.take));
    std::vector<std::string> paths;
    for (const std::string& file : c.files) paths.push_back(host.PathOf(file));
    FileOps files;
    RecordInput blocks(files, paths, c.skip, c.take);
    EXPECT_EQ(ByBlocks(blocks), c.names);
    EXPECT_EQ(blocks.torn(), c.torn);
    EXPECT_TRUE(blocks.failure().empty());
    EXPECT_EQ(blocks.index(), static_cast<std::int64_t>(c.names.size()) - 1);

    RecordInput single(files, paths, c.skip, c.take);
    std::vector<std::string> names;
    CurseRecord record;
    // One by one at first, then the rest of the block at once.
    for (int k = 0; k < 3 && single.Next(record); ++k) names.emplace_back(FieldText(record.victim));
    for (const std::string& name : ByBlocks(single)) names.push_back(name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(RecordStreamTest, AFailedReadIsToldWithItsStep) {
  TestHost host;
  host.WriteFile("A", RecordBytes(Numbered(0, 2)));
  host.faults.fail_at = 2;  // the open, then the read
  FileOps files(host);
  RecordInput input(files, {host.PathOf("A")});
  EXPECT_TRUE(input.NextBlock().empty());
  EXPECT_NE(input.failure().find("read"), std::string::npos) << input.failure();
}

}  // namespace
}  // namespace grimbo
