// The grimbo command's errors: one clear line and a non-zero exit status,
// before a terminal is touched.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// On the sysop's terminal: the one error line on row 1, the cursor at the
// start of the next line, nothing else drawn, the terminal left as it was.
TEST(CommandLine, UnknownCommandIsOneLineAndFails) {
  PtySession call({"frobnicate"});
  EXPECT_NE(call.WaitForExit(), 0);
  EXPECT_EQ(call.output(), "grimbo: A subcommand is required\r\n");
  EXPECT_EQ(call.screen().RowText(1), "grimbo: A subcommand is required" + std::string(48, ' '));
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(call.screen().RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(call.screen().cursor_row(), 2);
  EXPECT_EQ(call.screen().cursor_column(), 1);
  EXPECT_TRUE(call.Canonical());
}

TEST(CommandLine, RunRefusesWhatTheBoardDoesNotHave) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {{"run", "/bin/sh", "--user", "Esme Nightshade"},
       "grimbo: no module named \"/bin/sh\" (there are GRIMBO, GR_CHECK, GR_STATS, ENTER)\n"},
      {{"run", "GR_CHECK", "--user", "Nobody\x1b[2J"}, "grimbo: no user named \"Nobody\\x1B[2J\"\n"},
      {{"run", "GR_CHECK", "--user", "Esme Nightshade", "--node", "5"},
       "grimbo: the board has nodes 1 to 4 (Nodes in BOARD.INI), not node 5\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> args{"--sysdir", dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult result = RunGrimboCommand(args);
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
  }
  const CommandResult missing =
      RunGrimboCommand({"--sysdir", dir / "nowhere", "run", "GR_CHECK", "--user", "X"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "grimbo: no system directory at " + (dir / "nowhere") + " (grimbo init makes one)\n");
  EXPECT_EQ(missing.out, "");
}

TEST(CommandLine, RunNeedsNoTerminalAndTheEndOfInputIsAHangUp) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init"}).status, 0);
  const CommandResult result =
      RunGrimboCommand({"--sysdir", dir.path(), "run", "ENTER", "--user", "Esme Nightshade"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("ENTER"), std::string::npos) << "the prompt was drawn";
  const std::string log = WholeFile(dir / "SYSTEM.LOG");
  EXPECT_NE(log.find("Host : ENTER ended early: the caller hung up"), std::string::npos) << log;
}

}  // namespace
}  // namespace grimbo::testing
