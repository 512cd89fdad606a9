// The sysop's hands on live calls, as the sysop uses them from a shell:
// grimbo spy --snapshot, say and kick on a local run in a pseudo-terminal
// and on calls of grimbo serve made with telnet and ssh, each caller's
// screen read as the caller sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/serve_session.h"
#include "tests/support/ssh_client.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;

// Runs the sysop's commands as separate processes against live calls and compares what they report
// with the caller's own screen. The fixture makes a demo board and gives one caller a password,
// and a table of ways to start a call lets one test body run over local, telnet and ssh calls,
// with a local play and a door added for some tests. Processes meet through the system directory,
// so a call must be seen on screen before a command is aimed at its node. Tests that loop over the
// ways end each call before the next, because each way expects node 1.
constexpr const char* kMenu = "Grimbo Main Menu";
constexpr const char* kCaller = "Mildred Hexley";

// Compares cell by cell, colours as well as characters, so a moved menu bar counts as a difference
// even when the text is the same. Columns and rows count from 1, and At takes the column first.
bool ScreensEqual(const ScreenModel& a, const ScreenModel& b) {
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c)
      if (!(a.At(c, r) == b.At(c, r))) return false;
  return true;
}

std::string Trimmed(std::string row) {
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  // For "ab" and two blanks it gives 1, and the erase starts at 2.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// One way for a caller to get on the board. A way that needs a server puts it in the test's
// pointer, so that it goes on running after start returns; the others leave the pointer null.
struct Way {
  const char* name;
  /// Starts the call of kCaller on node 1; the server, if any, in server.
  std::function<std::unique_ptr<PtySession>(const std::string& dir,
                                            std::unique_ptr<ServeSession>& server)>
      start;
};

// The order counts: the plain caller test takes telnet as kWays[1], and EveryWay appends to these
// three, which puts the local play at index 3.
const Way kWays[] = {
    {"a local run",
     [](const std::string& dir, std::unique_ptr<ServeSession>&) {
       return std::make_unique<PtySession>(
           std::vector<std::string>{"--sysdir", dir, "run", "GRIMBO", "--user", kCaller});
     }},
    {"a telnet call",
     [](const std::string& dir, std::unique_ptr<ServeSession>& server) {
       server = std::make_unique<ServeSession>(dir);
       auto telnet = PtySession::Client(
           "telnet", {"127.0.0.1", std::to_string(server->telnet_port())}, {"TERM=xterm"});
       // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
       // has to return the session.
       EXPECT_TRUE(telnet->WaitForText("Name: ")) << telnet->screen().Text();
       telnet->Send(std::string(kCaller) + "\r");
       EXPECT_TRUE(telnet->WaitForText("Password: ")) << telnet->screen().Text();
       telnet->Send("hex-and-pins\r");
       return telnet;
     }},
    {"an ssh call",
     [](const std::string& dir, std::unique_ptr<ServeSession>& server) {
       server = std::make_unique<ServeSession>(dir);
       // The name and password go in with the ssh logon itself, so there are no board prompts to
       // answer here.
       return SshByPassword(server->ssh_port(), kCaller, "hex-and-pins");
     }},
};

class SysopHandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboOn(dir_.path(), {"init", "--demo"}).status, 0);
    UserBase users(dir_.path(), false);
    // The telnet and ssh ways log on with this same text, so the three places must change
    // together. The user has to exist already, which is why init runs first.
    users.SetPasswordHash(kCaller, HashPassword("hex-and-pins"));
  }
  CommandResult Grimbo(std::vector<std::string> args) {
    return RunGrimboOn(dir_.path(), std::move(args));
  }

  TempDir dir_;
};

TEST_F(SysopHandsTest, TheSysopWatchesTellsAndEndsEveryKindOfCall) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    // Declared before call, and so destroyed after it: the server outlives the client that is
    // connected to it.
    std::unique_ptr<ServeSession> server;
    std::unique_ptr<PtySession> call = way.start(dir_.path(), server);
    ASSERT_TRUE(call->WaitForText(kMenu)) << call->screen().Text();
    // The menu's title can arrive before the rest of the screen. The snapshot is compared with all
    // 25 rows, so drawing has to be finished first.
    call->Settle();

    // spy --snapshot: the caller's screen, row by row, as UTF-8 text.
    const CommandResult spy = Grimbo({"spy", "1", "--snapshot"});
    ASSERT_EQ(spy.status, 0) << spy.err;
    std::istringstream rows(spy.out);
    std::string row;
    for (int r = 1; r <= 25; ++r) {
      ASSERT_TRUE(std::getline(rows, row)) << spy.out;
      // The snapshot leaves off the blanks at the end of a row, while RowText pads to the full
      // width, so the caller's row is trimmed before they are compared.
      EXPECT_EQ(row, Trimmed(call->screen().RowText(r))) << "row " << r;
    }
    EXPECT_FALSE(std::getline(rows, row)) << "25 rows only";

    // say: on row 25 at once, and the row comes back at the next key.
    const ScreenModel before = call->screen().Cp437Screen();
    // The words are joined with single blanks. The last one is an escape sequence that would clear
    // the caller's screen if it were sent as it stands; it must arrive as visible text, the escape
    // as an arrow.
    ASSERT_EQ(Grimbo({"say", "1", "Supper", "is", "ready", "\x1b[2J"}).status, 0);
    ASSERT_TRUE(call->WaitForText("Supper is ready ←[2J", 1s)) << call->screen().Text();
    call->Send("\x1b[B\x1b[A");  // down and up again: the menu as it was
    call->Settle(300ms);
    const ScreenModel after = call->screen().Cp437Screen();
    for (int c = 1; c < 80; ++c) {
      EXPECT_EQ(after.At(c, 25), before.At(c, 25)) << "column " << c;
    }

    // kick: the call ends the ordinary way within 2 s, the reason on screen.
    const auto start = std::chrono::steady_clock::now();
    const CommandResult kick = Grimbo({"kick", "1", "--reason", "Off to bed, dear."});
    EXPECT_EQ(kick.status, 0) << kick.err;
    // The clock covers the whole kick command, so the command itself must also return within 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(call->WaitForText("Off to bed, dear.", 2s)) << call->screen().Text();
    call->WaitForExit();
    // Looked at again after the exit, to show that the end of the call does not wipe the reason
    // away.
    EXPECT_TRUE(call->screen().Shows("Off to bed, dear.")) << call->screen().Text();
    const std::string log = WholeFile(dir_ / "SYSTEM.LOG");
    EXPECT_NE(
        log.find("Node 1: Host : The sysop ends the call of Mildred Hexley: Off to bed, dear."),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Node 1: Host : GRIMBO ended early: the sysop ended the call"),
              std::string::npos)
        << log;
    // The node must be free again once the call is over, or the next way could not start on it.
    const CommandResult gone = Grimbo({"spy", "1", "--snapshot"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "grimbo: no call is on node 1\n");
  }
}

TEST_F(SysopHandsTest, SayToAllReachesEveryCallAndRefusesAnEmptyBoard) {
  const CommandResult none = Grimbo({"say", "all", "Anyone?"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "grimbo: no call is on the board\n");
  PtySession one({"--sysdir", dir_.path(), "run", "GRIMBO", "--user", kCaller, "--node", "1"});
  ASSERT_TRUE(one.WaitForText(kMenu)) << one.screen().Text();
  // One node at a time in GRIMBO: the second waits at its Enter prompt.
  PtySession two(
      {"--sysdir", dir_.path(), "run", "GRIMBO", "--user", "Esme Nightshade", "--node", "3"});
  // A caller waiting for GRIMBO is on the board all the same, so "say all" counts and reaches both
  // calls.
  ASSERT_TRUE(two.WaitForText("Hit [ENTER]")) << two.screen().Text();
  const CommandResult all = Grimbo({"say", "all", "The board goes down at midnight."});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "Told 2 calls.\n");
  EXPECT_TRUE(one.WaitForText("The board goes down at midnight.", 1s)) << one.screen().Text();
  EXPECT_TRUE(two.WaitForText("The board goes down at midnight.", 1s)) << two.screen().Text();
  const CommandResult node = Grimbo({"say", "9", "x"});
  EXPECT_EQ(node.status, 1);
  EXPECT_NE(node.err.find("not node 9"), std::string::npos) << node.err;
}

TEST_F(SysopHandsTest, TheLiveSpyDrawsTheCallAndTypesIntoItOnlyWithKeys) {
  PtySession call({"--sysdir", dir_.path(), "run", "GRIMBO", "--user", kCaller});
  ASSERT_TRUE(call.WaitForText(kMenu)) << call.screen().Text();
  call.Settle();
  {
    PtySession spy({"--sysdir", dir_.path(), "spy", "1"});
    ASSERT_TRUE(spy.WaitForText(kMenu)) << spy.screen().Text();
    spy.Settle();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(spy.screen().RowText(r), call.screen().RowText(r));
    const ScreenModel before = call.screen().Cp437Screen();
    spy.Send("8\r");  // Exit, if it reached the call
    // A key that must not arrive gives no text to wait for, so the call gets half a second in
    // which a change would show.
    call.Settle(500ms);
    EXPECT_TRUE(ScreensEqual(call.screen().Cp437Screen(), before)) << call.screen().Text();
    // Escape ends the spy and leaves the call running, which the second spy below depends on.
    spy.Send("\x1b");
    EXPECT_EQ(spy.WaitForExit(), 0);
    EXPECT_TRUE(spy.Canonical()) << "the sysop's terminal is given back";
  }
  PtySession spy({"--sysdir", dir_.path(), "spy", "1", "--keys"});
  ASSERT_TRUE(spy.WaitForText(kMenu)) << spy.screen().Text();
  // The same keys that did nothing before now end the call, so --keys alone makes the difference.
  spy.Send("8\r");
  EXPECT_EQ(call.WaitForExit(), 0) << call.screen().Text();
  EXPECT_TRUE(spy.WaitForText("The call on node 1 has ended.")) << spy.screen().Text();
  EXPECT_EQ(spy.WaitForExit(), 0);
  EXPECT_NE(WholeFile(dir_ / "SYSTEM.LOG").find("Host : The sysop types into the call of Mildred"),
            std::string::npos);
}

/// kWays, then a local play and a door of another board on node 1.
std::vector<Way> EveryWay() {
  std::vector<Way> ways(std::begin(kWays), std::end(kWays));
  ways.push_back({"a local play", [](const std::string& dir, std::unique_ptr<ServeSession>&) {
                    return std::make_unique<PtySession>(
                        std::vector<std::string>{"--sysdir", dir, "play", "--user", kCaller});
                  }});
  ways.push_back({"a door", [](const std::string& dir, std::unique_ptr<ServeSession>&) {
                    // DOOR32.SYS of a board that runs its doors on standard I/O.
                    std::ofstream(dir + "/DOOR32.SYS")
                        << "0\r\n0\r\n38400\r\nExample BBS\r\n17\r\n"
                        << kCaller << "\r\nGranny Hex\r\n50\r\n45\r\n1\r\n1\r\n";
                    // The drop file is complete by now, since the temporary stream closes at the
                    // end of its statement. Its last line puts the door on node 1, the node the
                    // refusal is expected to name.
                    return std::make_unique<PtySession>(std::vector<std::string>{
                        "--sysdir", dir, "door", "GRIMBO", "--dropfile", dir + "/DOOR32.SYS"});
                  }});
  return ways;
}

TEST_F(SysopHandsTest, AUserOnANodeIsNotDeletedWhateverStartedTheCall) {
  for (const Way& way : EveryWay()) {
    SCOPED_TRACE(way.name);
    std::unique_ptr<ServeSession> server;
    std::unique_ptr<PtySession> call = way.start(dir_.path(), server);
    ASSERT_TRUE(call->WaitForText(kMenu)) << call->screen().Text();
    // Typed in lower case on purpose: the name is matched without regard to case, and the refusal
    // gives it as the user base spells it.
    const CommandResult refused = Grimbo({"user", "delete", "mildred hexley"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "grimbo: \"Mildred Hexley\" is on node 1; end the call first (grimbo kick 1)\n");
    EXPECT_EQ(Grimbo({"user", "show", kCaller}).status, 0) << "still a user";
    // Another user's call is no reason to refuse.
    EXPECT_EQ(Grimbo({"user", "delete", "Barnaby Thorn"}).status, 0) << way.name;
    // Put back so that the next way has a Barnaby Thorn to delete again.
    Grimbo({"user", "add", "Barnaby Thorn"});
    ASSERT_EQ(Grimbo({"kick", "1"}).status, 0);
    call->WaitForExit();
  }
  // With the last call ended the same deletion goes through, so it was the call that stood in the
  // way.
  const CommandResult deleted = Grimbo({"user", "delete", kCaller});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "Deleted \"Mildred Hexley\"; 0 pending curses on them dropped.\n");
}

/// The rows of the caller's screen from the one that shows first on, to the
/// last that is not blank.
std::vector<std::string> RowsFrom(const VtermScreen& screen, const std::string& first) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) {
    const std::string row = Trimmed(screen.RowText(r));
    // Rows are skipped only until the first match; after that blank rows are kept, because the
    // lines' spacing is checked too. If the text never shows, the result is empty.
    if (rows.empty() && row.find(first) == std::string::npos) continue;
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TEST_F(SysopHandsTest, APlainCallerReadsTheWarningsTheSysopAndTheReasonAsLines) {
  // Five minutes left brings the warning up early in the call, and --no-ansi makes it come as a
  // plain line.
  ASSERT_EQ(Grimbo({"user", "set", kCaller, "--no-ansi", "--time-left", "5"}).status, 0);
  std::vector<Way> ways = {kWays[1]};  // telnet
  ways.push_back(EveryWay()[3]);       // a local play
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::unique_ptr<ServeSession> server;
    std::unique_ptr<PtySession> call = way.start(dir_.path(), server);
    ASSERT_TRUE(call->WaitForText("You have 5 minutes left in this call."))
        << call->screen().Text();
    ASSERT_EQ(Grimbo({"say", "1", "Supper is ready"}).status, 0);
    ASSERT_TRUE(call->WaitForText("Supper is ready", 1s)) << call->screen().Text();
    ASSERT_EQ(Grimbo({"kick", "1", "--reason", "Off to bed, dear."}).status, 0);
    call->WaitForExit();
    const std::vector<std::string> rows = RowsFrom(call->screen(), "Hit [ENTER] to continue");
    // Must hold before the slice below, which takes the five rows after the prompt, indexes 1 to
    // 5, and would run past the end of a shorter list.
    ASSERT_GE(rows.size(), 6u) << call->screen().Text();
    const std::vector<std::string> lines(rows.begin() + 1, rows.begin() + 6);
    const std::vector<std::string> expected = {"You have 5 minutes left in this call.", "",
                                               "Supper is ready", "", "Off to bed, dear."};
    EXPECT_EQ(lines, expected) << call->screen().Text();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Goodbye, Mildred Hexley. Call again soon!"),
              rows.end());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Off to bed, dear."), 1) << "read once";
    // Plain text: no colour on any cell, nothing drawn on row 25 apart.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(call->screen().At(c, r).attr, 0x07) << c << "," << r;
  }
}

}  // namespace
}  // namespace grimbo::testing
