// GR_STATS on the scripted host: the list screen cell by cell, what is
// shown for each letter, anonymising, the EnterPEX run with the keys
// discarded around it, the activity texts, and the runs that show nothing.
#include "stats/gr_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/screen_texts.h"
#include "host/cp437.h"
#include "tests/stats/history_file.h"
#include "tests/support/screen_expect.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::ExpectBlank;
using testing::ExpectColourText;
using testing::ExpectPlain;
using testing::RecordBytes;
using testing::TestHost;
using testing::VictimHistory;

// Runs GrStatsMain against a scripted TestHost and checks the screen, the files and the menu calls
// it leaves. A test writes the curse history to GRIMBO.STF, and where needed names to GRIMBO.ANO,
// before it starts the program. Expected rows mostly come from ListLine and depend on the row
// above: the list starts in row 7 in the colour 0x01 left by the separator, and later rows inherit
// 0x08 from the blocks. Both the percentage and the share of 30 blocks are rounded down.
constexpr auto& kSeparator =
    "@X01───────────────────────────────────────────────────────────────────────────────"_cp437;
constexpr const char* kVictimsHeader =
    "@X0F                                M@X07ost @X0Fh@X07ated @X0Fp@X07eople";
constexpr char kBlock = '\xFE';

/// A list line as colour-code text: name and count in the colour the line
/// before left, then the fixed colours.
std::string ListLine(const std::string& name, int count, int percent, int filled,
                     const char* name_attr = "08") {
  char head[96];
  // The columns add up to 79: 32 for name, blanks and count, 11 for the word, 3 for the
  // percentage, 3 for its sign and blanks, and 30 blocks. A count past three digits would widen
  // this line, so such rows are checked piece by piece instead.
  std::snprintf(head, sizeof head, "@X%s%-26s   %3d@X03 curse(s)  @X0E%3d@X07%%  @X09", name_attr,
                name.c_str(), count, percent);
  // filled must lie in 0 to 30; outside that range one of the two casts would turn a negative
  // number into a huge length.
  return head + std::string(static_cast<std::size_t>(filled), kBlock) + "@X08" +
         std::string(static_cast<std::size_t>(30 - filled), kBlock);
}

// Compares characters only; a blank cell in another colour still counts as blank.
bool ScreenIsBlank(const TestHost& host) {
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    if (host.screen().Text(row) != std::string(ScreenModel::kColumns, ' ')) return false;
  return true;
}

/// GR_STATS started with args, as "GR_STATS V" starts it.
int RunStats(TestHost& host, std::vector<std::string> args) {
  // The program name goes in before any pointer is taken: inserting moves the strings, and the
  // pointers below lead into their buffers. The array ends with a null pointer that argc does not
  // count.
  args.insert(args.begin(), "GR_STATS");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return GrStatsMain(host, static_cast<int>(args.size()), argv.data());
}

class GrStatsTest : public ::testing::Test {
 protected:
  void SetUp() override { host.WriteIni("AnonStr=Somebody\nEnterPEX=ENTER\n"); }
  void History(const std::string& bytes) { host.WriteFile("GRIMBO.STF", bytes); }
  int Run(std::vector<std::string> args) { return RunStats(host, std::move(args)); }
  // The first 31 bytes of ZEPHOL.ON are the slot these tests look at: text padded with zero bytes
  // while the statistics are shown, all zeros after the run.
  std::string Slot() const { return host.ReadFile("ZEPHOL.ON").substr(0, 31); }

  TestHost host;
};

TEST_F(GrStatsTest, ThreeRecordsTwoOnOneVictim) {
  History(VictimHistory({"Alice", "Bob", "alice"}));
  EXPECT_EQ(Run({"V"}), 0);
  const ScreenModel& s = host.screen();
  ExpectColourText(s, 1, 1, kBannerRule);
  ExpectColourText(s, 1, 2, kBannerLogo, 0x08);  // the rule line leaves 0x08
  ExpectColourText(s, 1, 3, kBannerRule);
  ExpectBlank(s, 1, 4, 80, 0x07);
  ExpectColourText(s, 1, 5, kVictimsHeader);
  ExpectColourText(s, 1, 6, kSeparator);

  // Row 7 cell by cell: 26 name, 3 blanks, the 0x06 takes no cell, 3 count.
  ExpectPlain(s, 1, 7, "Alice" + std::string(21, ' '), 0x01);
  ExpectPlain(s, 27, 7, "     2", 0x01);
  ExpectPlain(s, 33, 7, " curse(s)  ", 0x03);
  ExpectPlain(s, 44, 7, " 66", 0x0E);
  ExpectPlain(s, 47, 7, "%  ", 0x07);
  // Two of three records: 200 / 3 gives 66 percent and 2 * 30 / 3 gives 20 blocks in 0x09, with 10
  // in 0x08 to make up the 30. "alice" counts for "Alice", and the first spelling is shown.
  ExpectPlain(s, 50, 7, std::string(20, kBlock), 0x09);
  ExpectPlain(s, 70, 7, std::string(10, kBlock), 0x08);
  ExpectBlank(s, 80, 7, 1, 0x07);

  ExpectColourText(s, 1, 8, ListLine("Bob", 1, 33, 10));
  ExpectBlank(s, 80, 8, 1, 0x07);
  ExpectColourText(s, 1, 9, kSeparator);
  ExpectBlank(s, 1, 10, 80, 0x07);
  EXPECT_EQ(host.menu_calls, std::vector<std::string>{"ENTER"});
}

TEST_F(GrStatsTest, CountsOfAThousandAndMoreKeepTheColumns) {
  // Each digit past three is a column taken from the name, so a line stays
  // 79 columns wide and the banner stays on the screen.
  const std::string longest(25, 'N');  // a name field's most
  const struct {
    int count;
    std::string name_shown;   ///< the name's columns
    std::string count_shown;  ///< the blanks and the count, from column 27 - (digits - 3)
  } cases[] = {
      {999, longest + " ", "   999"},
      {1000, longest, "   1000"},
      {10000, std::string(24, 'N'), "   10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    TestHost fresh;
    fresh.WriteIni("EnterPEX=ENTER\n");
    std::vector<std::string_view> victims(static_cast<std::size_t>(c.count), longest);
    // The three records of Bob keep the share below 100: 999 of 1002 is 99 percent and 29 blocks.
    for (int i = 0; i < 3; ++i) victims.push_back("Bob");
    fresh.WriteFile("GRIMBO.STF", VictimHistory(victims));
    RunStats(fresh, {"V"});
    const ScreenModel& s = fresh.screen();
    ExpectColourText(s, 1, 1, kBannerRule);
    ExpectColourText(s, 1, 5, kVictimsHeader);
    ExpectColourText(s, 1, 6, kSeparator);
    // Name and count share 32 columns: 26 + 6 for 999, 25 + 7 for 1000, and 24 + 8 for 10000,
    // where the name loses its last letter. The word after them therefore stays in column 33.
    const int name_columns = static_cast<int>(c.name_shown.size());
    ExpectPlain(s, 1, 7, c.name_shown, 0x01);
    ExpectPlain(s, 1 + name_columns, 7, c.count_shown, 0x01);
    ExpectPlain(s, 33, 7, " curse(s)  ", 0x03);
    ExpectPlain(s, 44, 7, " 99", 0x0E);
    ExpectPlain(s, 47, 7, "%  ", 0x07);
    ExpectPlain(s, 50, 7, std::string(29, kBlock), 0x09);
    ExpectPlain(s, 79, 7, std::string(1, kBlock), 0x08);
    ExpectBlank(s, 80, 7, 1, 0x07);
    // The next line keeps the same columns for its smaller count.
    ExpectPlain(s, 1, 8, "Bob" + std::string(static_cast<std::size_t>(name_columns - 3), ' '),
                0x08);
    ExpectPlain(s, 1 + name_columns, 8, std::string(c.count_shown.size() - 1, ' ') + "3", 0x08);
    ExpectPlain(s, 33, 8, " curse(s)  ", 0x03);
    // 3 of 1002 or more rounds down to 0 percent and no filled block, yet the line is still
    // listed.
    ExpectPlain(s, 44, 8, "  0", 0x0E);
    ExpectPlain(s, 50, 8, std::string(30, kBlock), 0x08);
    ExpectColourText(s, 1, 9, kSeparator);
  }
}

TEST_F(GrStatsTest, SingleRecordAndNoConfiguration) {
  // Replaces the configuration SetUp wrote, so neither AnonStr nor EnterPEX is set.
  host.WriteIni("");
  History(VictimHistory({"Alice"}));
  Run({"V"});
  ExpectColourText(host.screen(), 1, 7, ListLine("Alice", 1, 100, 30, "01"));
  ExpectColourText(host.screen(), 1, 8, kSeparator);
  EXPECT_EQ(host.menu_calls, std::vector<std::string>{""});  // EnterPEX absent: empty data
}

TEST_F(GrStatsTest, TwelveVictimsShowTheTenHighest) {
  // Victim k has k curses; they first appear lowest first.
  std::vector<std::string_view> victims;
  const std::vector<std::string> names = {"v1", "v2", "v3", "v4",  "v5",  "v6",
                                          "v7", "v8", "v9", "v10", "v11", "v12"};
  // Each round adds the victims from its own index on, so index k gets k + 1 records and the total
  // is 12 * 13 / 2.
  for (int round = 0; round < 12; ++round)
    for (int k = round; k < 12; ++k) victims.push_back(names[static_cast<std::size_t>(k)]);
  History(VictimHistory(victims));  // 78 records
  Run({"V"});
  for (int line = 0; line < 10; ++line) {
    const int count = 12 - line;
    // The top line has 12 of 78: 15 percent and 360 / 78 = 4 blocks. The tenth has 3, so v2 and v1
    // drop out.
    ExpectColourText(host.screen(), 1, 7 + line,
                     ListLine(names[static_cast<std::size_t>(count - 1)], count, count * 100 / 78,
                              count * 30 / 78, line == 0 ? "01" : "08"));
  }
  ExpectColourText(host.screen(), 1, 17, kSeparator);
  ExpectBlank(host.screen(), 1, 18, 80, 0x07);
}

TEST_F(GrStatsTest, PartListNamesTheBodyParts) {
  History(RecordBytes({MakeCurseRecord("V", "C", 5), MakeCurseRecord("V", "C", 0),
                       MakeCurseRecord("V", "C", 5), MakeCurseRecord("V", "C", 3),
                       MakeCurseRecord("V", "C", 9)}));
  Run({"P"});
  ExpectColourText(host.screen(), 1, 5,
                   "@X0F                                 M@X07ost @X0Fu@X07sed @X0Fc@X07urses");
  // The record with part 9 is in the total (5) but in no line.
  ExpectColourText(host.screen(), 1, 7, ListLine("Foot", 2, 40, 12, "01"));
  // One of five is 20 percent and 6 blocks; the three lines add up to 80 percent because of the
  // record with part 9.
  ExpectColourText(host.screen(), 1, 8, ListLine("Groin", 1, 20, 6));
  ExpectColourText(host.screen(), 1, 9, ListLine("Head", 1, 20, 6));
  ExpectColourText(host.screen(), 1, 10, kSeparator);
}

TEST_F(GrStatsTest, EveryLetterAndWordSelectsItsList) {
  History(RecordBytes({MakeCurseRecord("Vera", "Carl", 2)}));
  struct {
    const char* arg;
    const char* name;
    const char* header;
  } cases[] = {
      {"V", "Vera", kVictimsHeader},
      {"v", "Vera", kVictimsHeader},
      {"Victims", "Vera", kVictimsHeader},
      {"c", "Carl", "@X0F                               M@X07ost @X0Fa@X07ctive @X0Fc@X07ursers"},
      {"Cursers", "Carl",
       "@X0F                               M@X07ost @X0Fa@X07ctive @X0Fc@X07ursers"},
      {"p", "Heart", "@X0F                                 M@X07ost @X0Fu@X07sed @X0Fc@X07urses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    // The cases share one host, so without the clearing a run that drew nothing could pass on the
    // screen of the case before.
    host.screen().Clear();
    Run({c.arg});
    ExpectColourText(host.screen(), 1, 5, c.header);
    ExpectColourText(host.screen(), 1, 7, ListLine(c.name, 1, 100, 30, "01"));
  }
}

TEST_F(GrStatsTest, AnonymisedAfterTheSortAndNeverMerged) {
  History(VictimHistory({"Ann", "Ben", "Cid", "Ben", "Cid", "Ben"}));
  host.WriteFile("GRIMBO.ANO", "ann\r\nCID\n");
  Run({"V"});
  // Ann and Cid are hidden whatever the case of the letters or the line ending. Their rows stay at
  // 2 and 1; merged under one name they would show 3 and draw level with Ben.
  ExpectColourText(host.screen(), 1, 7, ListLine("Ben", 3, 50, 15, "01"));
  ExpectColourText(host.screen(), 1, 8, ListLine("Somebody", 2, 33, 10));
  ExpectColourText(host.screen(), 1, 9, ListLine("Somebody", 1, 16, 5));
}

TEST_F(GrStatsTest, EmptyVictimFieldIsAKeyLikeAnyOther) {
  History(VictimHistory({"", "Bob", ""}));
  Run({"V"});
  ExpectColourText(host.screen(), 1, 7, ListLine("", 2, 66, 20, "01"));
  // The second line of the file is empty and so names the victim whose field is empty.
  host.WriteFile("GRIMBO.ANO", "Zed\n\n");
  Run({"V"});
  ExpectColourText(host.screen(), 1, 7, ListLine("Somebody", 2, 66, 20, "01"));
  ExpectColourText(host.screen(), 1, 8, ListLine("Bob", 1, 33, 10));
}

TEST_F(GrStatsTest, OnlyFiftyAnonymousNamesCount) {
  std::string names;
  for (int k = 0; k < 50; ++k) names += "Nobody " + std::to_string(k) + "\n";
  host.WriteFile("GRIMBO.ANO", names + "Bob\n");
  History(VictimHistory({"Bob", "Nobody 49"}));
  Run({"V"});
  // Equal counts: the sort puts the second first.
  ExpectColourText(host.screen(), 1, 7, ListLine("Somebody", 1, 50, 15, "01"));
  ExpectColourText(host.screen(), 1, 8, ListLine("Bob", 1, 50, 15));
}

TEST_F(GrStatsTest, KeysAreDiscardedAroundEnterPexAndTheListStaysInView) {
  History(VictimHistory({"Alice"}));
  host.Type("abc\r");
  // Set by the callback, whose checks would otherwise be skipped silently if the module was not
  // run.
  bool ran = false;
  host.on_menu_function = [&](std::string_view data) {
    ran = true;
    EXPECT_EQ(data, "ENTER");
    EXPECT_TRUE(host.ScriptDone()) << "keys typed ahead reached the EnterPEX module";
    ExpectColourText(host.screen(), 1, 7, ListLine("Alice", 1, 100, 30, "01"));
    // The text is 27 bytes long, so four zero bytes fill up the slot's 31.
    EXPECT_EQ(Slot(), std::string("Grimbo : Viewing statistics") + std::string(4, '\0'));
    EXPECT_EQ(host.ReadFile("USERDOES.1"), std::string("Grimbo : Viewing stats"));
    host.Type("xyz");  // left over when the module returns
  };
  Run({"V"});
  EXPECT_TRUE(ran);
  EXPECT_TRUE(host.ScriptDone()) << "keys left by the EnterPEX module were not discarded";
  EXPECT_EQ(Slot(), std::string(31, '\0'));
  EXPECT_FALSE(host.Exists("USERDOES.1"));
}

TEST_F(GrStatsTest, NothingToListShowsNothingAndRunsNoModule) {
  struct {
    const char* what;
    bool write;
    std::string bytes;
    std::vector<std::string> args;
  } cases[] = {
      {"missing file", false, "", {"V"}},
      {"empty file", true, "", {"V"}},
      {"a short piece only", true, VictimHistory({"Alice"}).substr(0, 52), {"V"}},
      {"no body part", true, RecordBytes({MakeCurseRecord("V", "C", 6)}), {"P"}},
      {"another letter", true, VictimHistory({"Alice"}), {"X"}},
      {"an empty argument", true, VictimHistory({"Alice"}), {""}},
      {"no argument", true, VictimHistory({"Alice"}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Hides the fixture's host: each case gets a new one, so no file or screen is left over from
    // an earlier run.
    TestHost host;
    if (c.write) host.WriteFile("GRIMBO.STF", c.bytes);
    host.WriteIni("EnterPEX=ENTER\n");
    EXPECT_EQ(RunStats(host, c.args), 0);
    EXPECT_TRUE(ScreenIsBlank(host));
    EXPECT_TRUE(host.menu_calls.empty());
    EXPECT_EQ(host.ReadFile("ZEPHOL.ON").substr(0, 31), std::string(31, '\0'));
    EXPECT_FALSE(host.Exists("USERDOES.1"));
  }
}

}  // namespace
}  // namespace grimbo
