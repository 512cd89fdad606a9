// CurseRecord: the 53 bytes of a record, appends that keep records in step,
// and a reader that drops a short piece at the end.
#include "common/curse_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

TEST(CurseRecordTest, NamesAreCutTo25AndFieldsZeroFilled) {
  const CurseRecord r = MakeCurseRecord(std::string(25, 'v'), std::string(200, 'c'), 2);
  const std::string bytes = testing::RecordBytes(r);
  EXPECT_EQ(bytes.substr(0, 25), std::string(25, 'v'));
  EXPECT_EQ(bytes[25], '\0');
  EXPECT_EQ(FieldText(r.curser), std::string(25, 'c'));
  EXPECT_EQ(bytes[51], '\0');
  EXPECT_EQ(bytes[52], 2);
  const CurseRecord s = MakeCurseRecord("ab", "", 0);
  for (int i = 2; i < 26; ++i) EXPECT_EQ(s.victim[i], '\0');
}

TEST(CurseRecordTest, AppendWritesWholeRecordsAndReaderDropsAShortPiece) {
  TestHost host;
  const std::string path = host.PathOf("GRIMBO.CRS");
  ASSERT_TRUE(AppendCurseRecord(path, MakeCurseRecord("a", "b", 1)));
  ASSERT_TRUE(AppendCurseRecord(path, MakeCurseRecord("c", "d", 2)));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS").size(), 106u);
  host.WriteFile("GRIMBO.CRS", host.ReadFile("GRIMBO.CRS") + "short");
  CurseRecordReader reader(path);
  CurseRecord r;
  int n = 0;
  while (reader.Next(r)) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(AppendCurseRecord(host.PathOf("no/such/dir"), r));
}

TEST(CurseRecordTest, AppendCutsATornPieceSoRecordsStayInStep) {
  TestHost host;
  const std::string path = host.PathOf("GRIMBO.CRS");
  ASSERT_TRUE(AppendCurseRecord(path, MakeCurseRecord("a", "b", 1)));
  host.WriteFile("GRIMBO.CRS", host.ReadFile("GRIMBO.CRS") + std::string(20, 'x'));  // torn write
  ASSERT_TRUE(AppendCurseRecord(path, MakeCurseRecord("c", "d", 2)));
  const std::string bytes = host.ReadFile("GRIMBO.CRS");
  ASSERT_EQ(bytes.size(), 106u);
  EXPECT_EQ(bytes[53], 'c');
}

TEST(CurseRecordTest, AFullDiskAppendsNothingAndSaysSo) {
  TestHost host;
  std::filesystem::create_symlink("/dev/full", host.PathOf("GRIMBO.CRS"));
  EXPECT_FALSE(AppendCurseRecord(host.PathOf("GRIMBO.CRS"), MakeCurseRecord("a", "b", 1)));
}

}  // namespace
}  // namespace grimbo
