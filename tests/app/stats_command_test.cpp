// grimbo stats: the sorted, anonymised list as plain text, the top ten or
// all, names made safe for the sysop's terminal, and its errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/curse_record.h"
#include "tests/app/list_board.h"

namespace grimbo {
namespace {

using testing::CommandResult;
using testing::RunGrimboCommand;
using testing::TestHost;
using testing::WriteHistory;

CommandResult Stats(const TestHost& host, std::vector<std::string> args) {
  return testing::RunOnBoard(host, "stats", std::move(args));
}

std::string Row(const std::string& name, const char* figures) {
  return name + std::string(26 - name.size(), ' ') + figures + "\n";
}

TEST(StatsCommandTest, SortedAnonymisedTopTenOrAll) {
  TestHost host;
  testing::WriteTwelveVictims(host);  // 78 curses

  const CommandResult top = Stats(host, {"victims"});
  EXPECT_EQ(top.status, 0);
  std::string expected = "Most hated people: 78 curses\n" + Row("Name", "  Curses  Percent") +
                         Row("Somebody", "      12      15%") + Row("User 11", "      11      14%");
  EXPECT_EQ(top.out.substr(0, expected.size()), expected);
  EXPECT_NE(top.out.find(Row("User 3", "       3       3%")), std::string::npos);
  EXPECT_EQ(top.out.find("User 2 "), std::string::npos);  // the two lowest are not shown

  const CommandResult all = Stats(host, {"victims", "--all"});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find(Row("User 1", "       1       1%")), std::string::npos);

  const CommandResult parts = Stats(host, {"curses"});
  EXPECT_EQ(parts.out.substr(0, 57),
            "Most used curses: 78 curses\n" + Row("Name", "  Curses  Percent").substr(0, 29));
  EXPECT_NE(parts.out.find(Row("Foot", "      16      20%")), std::string::npos);  // 5 and 11
}

TEST(StatsCommandTest, ControlBytesInNamesAreShownAsGlyphs) {
  TestHost host;
  WriteHistory(host, {MakeCurseRecord("Ev\x1b[2Jil\x94", "C\x07l", 0)});
  const CommandResult r = Stats(host, {"victims"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // ESC is CP437's left arrow, 0x94 is o with diaeresis; padded by glyphs.
  EXPECT_NE(r.out.find("Ev\u2190[2Jil\u00f6" + std::string(17, ' ') + "       1     100%\n"),
            std::string::npos);
  const CommandResult c = Stats(host, {"cursers"});
  EXPECT_NE(c.out.find("C\u2022l "), std::string::npos);
}

TEST(StatsCommandTest, EmptyHistoryAndErrors) {
  TestHost host;
  CommandResult r = Stats(host, {"cursers"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Most active cursers: no curses yet\n");

  r = Stats(host, {"hated"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("grimbo: "), 0u);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line

  r = RunGrimboCommand({"--sysdir", host.dir() + "/missing", "stats", "victims"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The same error line as every command that needs the system directory.
  EXPECT_EQ(r.err,
            "grimbo: no system directory at " + host.dir() + "/missing (grimbo init makes one)\n");
}

}  // namespace
}  // namespace grimbo
