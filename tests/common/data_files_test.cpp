// The data files: name lists, curse records, the busy flag and the loaders.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/busy_flag.h"
#include "common/curse_record.h"
#include "common/module_config.h"
#include "common/name_list.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

// Writes files with awkward content into a TestHost's directory and checks what the readers make
// of them. Three limits recur: 25 characters for a name, 50 entries for a name list and 53 bytes
// for a curse record. Curse records stand back to back with nothing between them, so a short piece
// at the end is cut off by the next append and ignored by the reader. The ini loaders report no
// errors here: a missing key or a number without digits turns into zero, false or an empty text.
TEST(NameListTest, ReadsAsALineReadOf26Bytes) {
  TestHost host;
  const std::string n24(24, 'a'), n25(25, 'b'), n26(26, 'c');
  // Each read takes at most 25 characters and leaves the rest for the next. The 24 a's fit with
  // their line end, but the 25 b's fill a read, so their "\r\n" becomes an empty entry; the 26 c's
  // split into 25 and a lone "c".
  host.WriteFile("LIST", n24 + "\n" + n25 + "\r\n" + n26 + "\n\nlast");
  const NameList list = ReadNameList(host.PathOf("LIST"));
  const NameList expected = {n24, n25, "", std::string(25, 'c'), "c", "", "last"};
  EXPECT_EQ(list, expected);
}

TEST(NameListTest, KeepsAtMostFiftyEntriesAndMissingFileIsEmpty) {
  TestHost host;
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "user" + std::to_string(i) + "\n";
  host.WriteFile("LIST", text);
  const NameList list = ReadNameList(host.PathOf("LIST"));
  ASSERT_EQ(list.size(), 50u);
  // Counting starts at user0, so user49 is the 50th: the first entries are kept and the rest
  // ignored.
  EXPECT_EQ(list.back(), "user49");
  EXPECT_TRUE(ReadNameList(host.PathOf("MISSING")).empty());
}

TEST(NameListTest, ComparisonIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(NamesEqual("Carl Curser", "cARL cURSER"));
  EXPECT_FALSE(NamesEqual("Carl", "Carl "));
  EXPECT_FALSE(NamesEqual("\x80", "\x87"));  // no case folding beyond ASCII
  // The index counts from 0 and includes the empty entry before the match.
  EXPECT_EQ(FindName({"x", "", "Carl"}, "carl"), 2);
  EXPECT_EQ(FindName({"x"}, ""), -1);
}

TEST(CurseRecordTest, NamesAreCutTo25AndFieldsZeroFilled) {
  const CurseRecord r = MakeCurseRecord(std::string(25, 'v'), std::string(200, 'c'), 2);
  const char* bytes = reinterpret_cast<const char*>(&r);
  EXPECT_EQ(std::string(bytes, 25), std::string(25, 'v'));
  EXPECT_EQ(bytes[25], '\0');
  // The field runs from 26 to 51, so 200 letters are cut to 25 to keep room for the zero.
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
  // 53 + 20 = 73 bytes. Appended there, the new record would be read out of step; cutting back to
  // 53 first makes its first letter land at offset 53.
  host.WriteFile("GRIMBO.CRS", host.ReadFile("GRIMBO.CRS") + std::string(20, 'x'));  // torn write
  ASSERT_TRUE(AppendCurseRecord(path, MakeCurseRecord("c", "d", 2)));
  const std::string bytes = host.ReadFile("GRIMBO.CRS");
  ASSERT_EQ(bytes.size(), 106u);
  EXPECT_EQ(bytes[53], 'c');
}

TEST(CurseRecordTest, AFullDiskAppendsNothingAndSaysSo) {
  TestHost host;
  // /dev/full can be opened, but every write to it fails for lack of space.
  std::filesystem::create_symlink("/dev/full", host.PathOf("GRIMBO.CRS"));
  EXPECT_FALSE(AppendCurseRecord(host.PathOf("GRIMBO.CRS"), MakeCurseRecord("a", "b", 1)));
}

TEST(BusyFlagTest, TakingIsExclusiveAndReleaseRemovesOnlyOurs) {
  TestHost host;
  const std::string path = host.PathOf("GRIMBO.BSY");
  {
    BusyFlag first(path), second(path);
    EXPECT_EQ(first.Take(), BusyResult::kTaken);
    EXPECT_EQ(second.Take(), BusyResult::kBusy);
    // first holds the flag, so this release must not delete the file from under it.
    second.Release();
    EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
    EXPECT_EQ(host.ReadFile("GRIMBO.BSY"), "");  // the flag is an empty file
  }
  // No Release was called on first: its destructor removed the file at the end of the block.
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  BusyFlag nowhere(host.PathOf("no/such/dir/GRIMBO.BSY"));
  EXPECT_EQ(nowhere.Take(), BusyResult::kNotCreated);
}

TEST(BusyFlagTest, AFlagWhoseHolderIsGoneIsTakenOver) {
  TestHost host;
  host.WriteFile("GRIMBO.BSY", "");  // left by a node that died: nobody holds its lock
  BusyFlag flag(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(flag.Take(), BusyResult::kTakenOver);
  BusyFlag other(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(other.Take(), BusyResult::kBusy);  // now a live holder has it
  flag.Release();
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

TEST(BusyFlagTest, ALiveHolderInAnotherProcessKeepsIt) {
  TestHost host;
  const std::string path = host.PathOf("GRIMBO.BSY");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    BusyFlag mine(path);
    const char ok = mine.Take() == BusyResult::kTaken ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // The child must stay alive here, or its lock would be gone before the parent tests it.
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  BusyFlag flag(path);
  EXPECT_EQ(flag.Take(), BusyResult::kBusy);
  kill(child, SIGKILL);  // the holder dies without removing the file
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
  EXPECT_EQ(flag.Take(), BusyResult::kTakenOver);
  close(ready[0]);
  close(ready[1]);
}

TEST(ModuleConfigTest, EmptyIniGivesZeroesNoAliasModeAndEmptyTexts) {
  TestHost host;
  host.WriteIni("");
  const CheckConfig check = LoadCheckConfig(host);
  EXPECT_FALSE(check.alias_mode);
  EXPECT_EQ(check.anon_str, "");
  EXPECT_EQ(check.min_time, 0);
  const StatsConfig stats = LoadStatsConfig(host);
  EXPECT_EQ(stats.enter_pex, "");
}

TEST(ModuleConfigTest, ReadsEveryKeyAndAMissingNumberIsZero) {
  TestHost host;
  host.WriteIni(
      "; prices\nPinCostKBHead=10\nPinCostTimeHead=2\nPinDamKBHead=30\npindamtimehead=4\n"
      "PinCostKBFoot=-7\nAliasMode=\nAnonStr=" + std::string(40, 'x') + "\nMinTime=abc\n"
      "EnterPEX=ENTER\n");
  const GrimboConfig g = LoadGrimboConfig(host);
  EXPECT_EQ(g.pins[kHead].cost_kb, 10);
  EXPECT_EQ(g.pins[kHead].cost_time, 2);
  EXPECT_EQ(g.pins[kHead].damage_kb, 30);
  EXPECT_EQ(g.pins[kHead].damage_time, 4);  // key names ignore case
  EXPECT_EQ(g.pins[kArm].cost_kb, 0);       // missing: 0, not the previous value
  EXPECT_EQ(g.pins[kFoot].cost_kb, -7);
  EXPECT_TRUE(g.alias_mode);                // found, the value is not looked at
  const CheckConfig c = LoadCheckConfig(host);
  // The 40 letters are cut to 25, the same limit as for a name.
  EXPECT_EQ(c.anon_str, std::string(25, 'x'));
  EXPECT_EQ(c.min_time, 0);
  EXPECT_EQ(LoadStatsConfig(host).enter_pex, "ENTER");
}

TEST(ModuleConfigTest, NumbersWrapAsSixteenBitValues) {
  EXPECT_EQ(ConfigNumber("32767"), 32767);
  EXPECT_EQ(ConfigNumber("32768"), -32768);
  // 9999999 is 0x98967F; its low 16 bits, 0x967F or 38527, read as a signed number give -27009.
  EXPECT_EQ(ConfigNumber("9999999"), static_cast<std::int16_t>(9999999 & 0xFFFF));
  EXPECT_EQ(ConfigNumber("-5"), -5);
  // A leading space is skipped, and reading stops at the first character that is no digit.
  EXPECT_EQ(ConfigNumber(" 12x"), 12);
  EXPECT_EQ(ConfigNumber(""), 0);
}

}  // namespace
}  // namespace grimbo
