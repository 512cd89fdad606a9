// The grimbo command's errors: one clear line and a non-zero exit status,
// before a terminal is touched.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "node/node_call_lock.h"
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
  const std::string line =
      "grimbo: unknown command \"frobnicate\" (grimbo --help lists the commands)";
  EXPECT_EQ(call.output(), line + "\r\n");
  EXPECT_EQ(call.screen().RowText(1), line + std::string(80 - line.size(), ' '));
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(call.screen().RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(call.screen().cursor_row(), 2);
  EXPECT_EQ(call.screen().cursor_column(), 1);
  EXPECT_TRUE(call.Canonical());
}

TEST(CommandLine, RunRefusesWhatTheBoardDoesNotHave) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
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
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  const CommandResult result =
      RunGrimboCommand({"--sysdir", dir.path(), "run", "ENTER", "--user", "Esme Nightshade"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("ENTER"), std::string::npos) << "the prompt was drawn";
  const std::string log = WholeFile(dir / "SYSTEM.LOG");
  EXPECT_NE(log.find("Host : ENTER ended early: the caller hung up"), std::string::npos) << log;
}

// Whatever started it, a call's node is its own: a node another call holds
// is refused in one line, and without --node a call takes the lowest free.
TEST(CommandLine, ACallNeverSharesItsNodeWithAnother) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  std::vector<std::unique_ptr<NodeCallLock>> others;  // calls on nodes 1 and 2
  for (int node : {1, 2}) {
    others.push_back(std::make_unique<NodeCallLock>(dir.path(), node));
    ASSERT_TRUE(others.back()->held());
  }
  for (const char* command : {"run", "door"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{"--sysdir", dir.path(), command};
    if (std::string(command) == "run") {
      args.insert(args.end(), {"ENTER", "--user", "Esme Nightshade", "--node", "2"});
    } else {
      std::ofstream(dir / "DOOR32.SYS")
          << "0\n0\n38400\nBoard\n7\nEsme Nightshade\nEsme Nightshade\n"
             "10\n60\n1\n2\n";
      args.insert(args.end(), {"ENTER", "--dropfile", dir / "DOOR32.SYS"});
    }
    const CommandResult refused = RunGrimboCommand(args, "\r");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "grimbo: node 2 is in use by another call\n");
  }
  EXPECT_EQ(WholeFile(dir / "SYSTEM.LOG").find("Node 2:"), std::string::npos)
      << "nothing of a refused call is seen";

  // The end of input is a hang-up, which the log names with the node.
  const CommandResult lowest =
      RunGrimboCommand({"--sysdir", dir.path(), "run", "ENTER", "--user", "Esme Nightshade"});
  EXPECT_EQ(lowest.status, 0) << lowest.err;
  EXPECT_NE(WholeFile(dir / "SYSTEM.LOG").find("Node 3: Host : ENTER ended early"),
            std::string::npos)
      << WholeFile(dir / "SYSTEM.LOG");

  for (int node : {3, 4}) others.push_back(std::make_unique<NodeCallLock>(dir.path(), node));
  const CommandResult full =
      RunGrimboCommand({"--sysdir", dir.path(), "run", "ENTER", "--user", "Esme Nightshade"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "grimbo: every node of the board (1 to 4) is in use by another call\n");
}

}  // namespace
}  // namespace grimbo::testing
