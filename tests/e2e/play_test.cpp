// grimbo play as a person at a terminal meets it: a new board and a new
// caller made on the way, the caller's pending curse, GRIMBO, and logoff.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// Each test works in its own temporary system directory and drives the real program, through a
// pseudo-terminal for a call and through RunGrimboCommand where only the status and output matter.
// The first stores a curse before any board exists, follows the call from the logon notice through
// the menu to the goodbye, then reads the user record and the log to see what the call left
// behind. The second makes the demo board and checks two refusals, piped input and a node out of
// range. Keys are sent after the screen that takes them has shown.
TEST(Play, ANewCallerOnANewBoardMeetsTheLogonCheckThenGrimbo) {
  TempDir dir;
  ASSERT_TRUE(testing::AppendRecord(dir / "GRIMBO.CRS",
                                    MakeCurseRecord("Zed Newcomer", "Mildred Hexley", 2)));

  PtySession call({"--sysdir", dir.path(), "play", "--user", "Zed Newcomer", "--node", "3"});
  ASSERT_TRUE(call.WaitForText("has cursed you in the heart,")) << call.screen().Text();
  call.Send("\r");
  ASSERT_TRUE(call.WaitForText("Grimbo Main Menu")) << call.screen().Text();
  call.Send("\x1b[A\r");  // the bar wraps round to Exit
  EXPECT_EQ(call.WaitForExit(), 0) << call.screen().Text();
  EXPECT_TRUE(call.Canonical());
  // A clean screen and the goodbye, not the frame scrolled up.
  EXPECT_EQ(call.screen().RowText(1).substr(0, 39), "Goodbye, Zed Newcomer. Call again soon!")
      << ::testing::PrintToString(call.output().substr(call.output().size() - 200));
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(call.screen().RowText(row), std::string(80, ' ')) << "row " << row;

  EXPECT_TRUE(std::filesystem::exists(dir / "GRIMBO.INI")) << "the board was made first";
  const std::string shown =
      RunGrimboCommand({"--sysdir", dir.path(), "user", "show", "Zed Newcomer"}).out;
  // The heart takes 200 KB and 8 minutes, so 60 minutes become 52. The newline in the search text
  // keeps 2000 from passing for 200.
  EXPECT_NE(shown.find("kb_today: 200\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("time_left: 52\n"), std::string::npos) << shown;
  const std::string log = WholeFile(dir / "SYSTEM.LOG");
  EXPECT_NE(log.find("Node 3: Host : Zed Newcomer logged on, a new user"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 3: Host : Zed Newcomer logged off, 52 minutes left today"),
            std::string::npos)
      << log;
}

TEST(Play, NeedsATerminalAndANodeOfTheBoard) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  const CommandResult piped =
      RunGrimboCommand({"--sysdir", dir.path(), "play", "--user", "Esme Nightshade"});
  EXPECT_NE(piped.status, 0);
  EXPECT_EQ(piped.err, "grimbo: standard input is not a terminal; a local call needs one\n");

  PtySession call({"--sysdir", dir.path(), "play", "--user", "Esme Nightshade", "--node", "9"});
  EXPECT_EQ(call.WaitForExit(), 1);
  EXPECT_TRUE(
      call.screen().Shows("grimbo: the board has nodes 1 to 4 (Nodes in BOARD.INI), not node 9"))
      << call.screen().Text();
}

}  // namespace
}  // namespace grimbo::testing
