// RecoverCurseFiles on what no node of ours leaves: a journal that is not
// one is left for the sysop, with the record files, and nothing may change;
// and on what a power cut leaves: a journal whose claims the disk lost.
#include "common/curse_recovery.h"

#include <gtest/gtest.h>

#include "common/curse_record.h"
#include "common/step_journal.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

TEST(CurseRecoveryTest, AJournalThatIsNotOursLeavesEveryFileAsItIs) {
  struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"GRIMBO.JNL", "GRIMBO logon check 1\nnot-a-token\napplying\nGRIMBO.TMP\n"},
      {"GRIMBO.JNL", ""},
      {"GRIMBO.PLC", "GRIMBO placement 1\n0123456789abcdef0123456789abcdef\n-53\n0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::TestHost host;
    host.WriteFile(c.file, c.text);
    host.WriteFile("GRIMBO.TMP", std::string(53, 'x'));
    host.WriteFile("GRIMBO.CRS", std::string(53, 'y'));
    EXPECT_FALSE(RecoverCurseFiles(host, "Grimbo 3.1 : "));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0],
              std::string("Grimbo 3.1 : Cannot finish the step of a node that ended early: ") +
                  c.file + " is not a journal of Grimbo -> curse files left as they are");
    EXPECT_EQ(host.ReadFile(c.file), c.text);
    EXPECT_EQ(host.ReadFile("GRIMBO.TMP"), std::string(53, 'x'));
    EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), std::string(53, 'y'));
  }
}

// What a journal claims is looked at on the disk: a paid curse whose record a
// power cut took is written again from the journal, and a check "ready"
// whose GRIMBO.NEW is gone is made again from GRIMBO.TMP.
TEST(CurseRecoveryTest, APaidCurseLostFromAFileIsWrittenAgain) {
  testing::TestHost host;
  const CurseRecord record = MakeCurseRecord("Vera", "Carl", 1);
  const std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
  const std::string other(sizeof record, 'o');
  PlaceJournal journal{std::string(32, 'a'), 53, 0, bytes};
  host.WriteFile("GRIMBO.PLC", PlaceJournalText(journal));
  host.WriteFile("GRIMBO.CRS", other);  // the append is lost; GRIMBO.STF's name too
  host.marks.push_back({journal.token, 0});
  ASSERT_TRUE(RecoverCurseFiles(host, "Grimbo 3.1 : "));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), other + bytes);
  EXPECT_EQ(host.ReadFile("GRIMBO.STF"), bytes);
  EXPECT_FALSE(host.Exists("GRIMBO.PLC"));
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0],
            "Grimbo 3.1 : Curse of a GRIMBO run that ended early was paid: kept, its record "
            "written again");

  // A journal of an older build names no record: the files are kept as found.
  testing::TestHost older;
  older.WriteFile("GRIMBO.PLC", "GRIMBO placement 1\n" + journal.token + "\n53\n0\n");
  older.WriteFile("GRIMBO.CRS", other + bytes);
  older.marks.push_back({journal.token, 0});
  ASSERT_TRUE(RecoverCurseFiles(older, "Grimbo 3.1 : "));
  EXPECT_EQ(older.ReadFile("GRIMBO.CRS"), other + bytes);
  EXPECT_FALSE(older.Exists("GRIMBO.PLC"));
}

TEST(CurseRecoveryTest, AReadyCheckWithoutItsRewriteIsMadeAgainFromTheCopy) {
  testing::TestHost host;
  const CurseRecord mine = MakeCurseRecord("Victor", "First", 0);
  const CurseRecord other = MakeCurseRecord("Olga", "X", 1);
  std::string copy(reinterpret_cast<const char*>(&mine), sizeof mine);
  copy.append(reinterpret_cast<const char*>(&other), sizeof other);
  const CheckJournal journal{std::string(32, 'b'), true, false};
  host.WriteFile("GRIMBO.JNL", CheckJournalText(journal));
  host.WriteFile("GRIMBO.TMP", copy);
  host.marks.push_back({journal.token, 0});  // "First" was applied
  ASSERT_TRUE(RecoverCurseFiles(host, "Gr_Check 3.1 : "));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"),
            std::string(reinterpret_cast<const char*>(&other), sizeof other));
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_FALSE(host.Exists("GRIMBO.JNL"));
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0],
            "Gr_Check 3.1 : Logon check that ended early left no GRIMBO.NEW -> made again from "
            "GRIMBO.TMP");
}

}  // namespace
}  // namespace grimbo
