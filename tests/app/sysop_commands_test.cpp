// grimbo init, user and limits as a sysop runs them: what they print, what
// they store, and one error line with a non-zero exit for every fault.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "board/new_user.h"
#include "board/user_base.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/raw_sql.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::CommandResult;
using testing::RawSql;
using testing::RunGrimboOn;
using testing::TempDir;
using testing::WholeFile;

// Each test gets a fresh temporary directory and drives the real grimbo command through Grimbo or
// Ok. The board path starts out missing, so a test picks its own starting state: Init for a demo
// board, a plain init, or nothing at all for the faults of a missing directory.
class SysopCommands : public ::testing::Test {
 protected:
  // grimbo --sysdir <board> args...
  CommandResult Grimbo(std::vector<std::string> args) {
    return RunGrimboOn(board_, std::move(args));
  }
  // Runs a command that must succeed and returns what it printed.
  std::string Ok(std::vector<std::string> args) {
    // A failed command is recorded and the test goes on with what was printed: gtest's ASSERT
    // macros return without a value, so they can't stand in a function that returns a string. The
    // check on err also means a command that succeeds with a notice has to go through Grimbo
    // instead.
    const CommandResult r = Grimbo(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  // The demo board supplies what the tests look up by name, such as Sysop, Esme Nightshade and
  // Barnaby Thorn, and the levels 10, 20, 50 and 100.
  void Init() { Ok({"init", "--demo"}); }

  // Must stay above board_: members are initialised in the order of declaration, and board_ is
  // built from it.
  TempDir dir_;
  // Only a path; nothing creates it here. Key files and the plain file of the last test go beside
  // it in dir_, outside the board.
  std::string board_ = dir_ / "board";
};

// One line on standard error, beginning with grimbo's name, nothing on
// standard output, and a non-zero exit.
void ExpectOneErrorLine(const CommandResult& r, const std::string& piece) {
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  // With a start position of 0, rfind tries the very beginning only, so 0 means the text starts
  // with the prefix.
  EXPECT_EQ(r.err.rfind("grimbo: ", 0), 0u) << r.err;
  // For an empty string size() - 1 wraps round to npos, which is also what find returns, and the
  // next check would pass without a line.
  ASSERT_FALSE(r.err.empty());
  // The first line feed is the last character, so there is exactly one line and it is ended.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
}

TEST_F(SysopCommands, InitMakesTheBoardAndKeepsItTheSecondTime) {
  EXPECT_EQ(Ok({"init", "--nodes", "3"}), "created " + board_ + "/USERS.DB\ncreated " + board_ +
                                              "/GRIMBO.INI\ncreated " + board_ +
                                              "/GRIMBO.WHT\ncreated " + board_ +
                                              "/GRIMBO.ANO\ncreated " + board_ + "/BOARD.INI\n");
  // New content tells a kept file from one written again. The temporary stream closes at the end
  // of the statement, so the text is in the file before init runs.
  std::ofstream(board_ + "/GRIMBO.WHT") << "Sysop\n";
  // A node count other than the first 3 brings out the notice on standard error, though the exit
  // status stays 0.
  const CommandResult again = Grimbo({"init", "--nodes", "8"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("kept " + board_ + "/GRIMBO.WHT (already there)\n"), std::string::npos);
  EXPECT_EQ(again.out.find("created"), std::string::npos);
  EXPECT_EQ(again.err, "grimbo: BOARD.INI keeps Nodes=3; edit it to change the number of nodes\n");
  EXPECT_EQ(WholeFile(board_ + "/GRIMBO.WHT"), "Sysop\n");
}

TEST_F(SysopCommands, UserShowPrintsTheFiveFields) {
  Init();
  // Quotes, an apostrophe and percent signs would come back changed, or break the command, if they
  // were pasted into SQL or used as a format string.
  Ok({"user", "add", "Bob \"Bobby\" O'Neil 100%", "--alias", "%s%n", "--security", "20"});
  // The lookup ignores case but the name prints as it was stored. time_left is the 90 minutes of
  // level 20.
  EXPECT_EQ(Ok({"user", "show", "bob \"bobby\" o'neil 100%"}),
            "name: Bob \"Bobby\" O'Neil 100%\n"
            "alias: %s%n\n"
            "security: 20\n"
            "kb_today: 0\n"
            "time_left: 90\nnetwork_password: no\nssh_keys: 0\n");
  // A control byte of a name never reaches the sysop's terminal as itself:
  // user add refuses such a name, saying it escaped, and one a door's drop
  // file brought in shows escaped.
  const CommandResult refused = Grimbo({"user", "add", "\x1B[2JWiper\x07"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("\"\\x1B[2JWiper\\x07\" is not a name"), std::string::npos)
      << refused.err;
  {
    // Stores the name directly, as the command has just refused it. The block closes the user base
    // before the next command opens it.
    UserBase users(board_, false);
    ASSERT_TRUE(users.Add(NewUser(users, ReadBoardSettings(board_), "\x1B[2JWiper\x07")));
  }
  EXPECT_EQ(
      Ok({"user", "show", "\x1B[2Jwiper\x07"}),
      "name: \\x1B[2JWiper\\x07\nalias: \nsecurity: 10\nkb_today: 0\ntime_left: 60\nnetwork_password: no\nssh_keys: 0\n");
}

TEST_F(SysopCommands, UserKeysAreListedAndRemovedByNumberAndShowCountsThem) {
  Init();
  // The empty passphrase keeps ssh-keygen from asking for one. Each run leaves a private key under
  // the given name and the public half in NAME.pub.
  for (const char* key : {"one", "two"})
    ASSERT_EQ(std::system(
                  ("ssh-keygen -q -t ed25519 -N '' -C " + std::string(key) + " -f " + (dir_ / key))
                      .c_str()),
              0);
  Ok({"user", "key", "Esme Nightshade", dir_ / "one.pub"});
  Ok({"user", "key", "Esme Nightshade", dir_ / "two.pub"});
  // The first line of a public key file without its line feed, the form in which --list shows a
  // key after its number.
  const auto key_of = [this](const char* file) {
    std::string line = WholeFile(dir_ / file);
    return line.substr(0, line.find('\n'));
  };
  EXPECT_EQ(Ok({"user", "key", "Esme Nightshade", "--list"}),
            "1: " + key_of("one.pub") + "\n2: " + key_of("two.pub") + "\n");
  Ok({"user", "key", "Esme Nightshade", "--remove", "1"});
  // Numbers are positions in the current list: with key 1 gone, the second key moves up from 2 to
  // 1, so removing 2 below must fail.
  EXPECT_EQ(Ok({"user", "key", "Esme Nightshade", "--list"}), "1: " + key_of("two.pub") + "\n");
  const std::string shown = Ok({"user", "show", "Esme Nightshade"});
  EXPECT_NE(shown.find("network_password: no\nssh_keys: 1\n"), std::string::npos) << shown;

  const CommandResult none = Grimbo({"user", "key", "Esme Nightshade", "--remove", "2"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "grimbo: \"Esme Nightshade\" has no key 2 (grimbo user key NAME --list)\n");
  EXPECT_NE(Grimbo({"user", "key", "Esme Nightshade", "--list", "--remove", "1"}).status, 0)
      << "one of FILE, --list and --remove";
}

TEST_F(SysopCommands, UserSetChangesWhatItIsGiven) {
  Init();
  Ok({"user", "set", "Sysop", "--kb-today", "120", "--time-left", "33"});
  // The counters are left out here and must keep the 120 and 33 of the call before; an empty alias
  // clears the old one.
  Ok({"user", "set", "sysop", "--alias", "", "--security", "50", "--no-ansi"});
  EXPECT_EQ(
      Ok({"user", "show", "Sysop"}),
      "name: Sysop\nalias: \nsecurity: 50\nkb_today: 120\ntime_left: 33\nnetwork_password: no\nssh_keys: 0\n");
  EXPECT_NE(
      Ok({"user", "list"})
          .find(
              "Sysop                                                       50    no       120         33\n"),
      std::string::npos);
  Ok({"user", "set", "Sysop", "--ansi"});
  EXPECT_NE(Ok({"user", "list"}).find("   50   yes"), std::string::npos);
}

TEST_F(SysopCommands, CountersOfAnEarlierDayShowAsTodaysFreshOnes) {
  Init();
  Ok({"user", "add", "Zed", "--security", "20"});
  // Dates the counters to a past day behind the program's back, with values that differ from a
  // fresh day's 0 and 90.
  ASSERT_TRUE(RawSql(board_ + "/USERS.DB",
                     "UPDATE users SET kb_today = 500, minutes_left = 3, "
                     "last_call = '2001-01-01' WHERE name = 'Zed'"));
  EXPECT_EQ(
      Ok({"user", "show", "Zed"}),
      "name: Zed\nalias: \nsecurity: 20\nkb_today: 0\ntime_left: 90\nnetwork_password: no\nssh_keys: 0\n");
  // Setting one counter sets today's: the other starts afresh with it.
  Ok({"user", "set", "Zed", "--kb-today", "7"});
  // time_left is 90 and not the stored 3: the stale minutes are dropped when kb_today is set.
  EXPECT_EQ(
      Ok({"user", "show", "Zed"}),
      "name: Zed\nalias: \nsecurity: 20\nkb_today: 7\ntime_left: 90\nnetwork_password: no\nssh_keys: 0\n");
}

TEST_F(SysopCommands, UserListShowsEveryUserInRecordOrder) {
  Init();
  Ok({"user", "add", "Aaron First", "--no-ansi"});
  const std::string list = Ok({"user", "list"});
  EXPECT_EQ(
      list.substr(0, list.find('\n')),
      "name                       alias                      security  ansi  kb_today  time_left");
  EXPECT_NE(
      list.find(
          "\nSysop                      The Keeper                      100   yes         0        480\n"),
      std::string::npos);
  EXPECT_LT(list.find("Sysop"), list.find("Barnaby Thorn"));
  // The search starts at size() - 2 to step over the final line feed, so it finds the one before
  // the last row. Aaron First sorts first by name but was added last, so standing here shows the
  // order is not alphabetical.
  EXPECT_EQ(
      list.substr(list.rfind('\n', list.size() - 2) + 1),
      "Aaron First                                                 10    no         0         60\n");
}

TEST_F(SysopCommands, LimitsSetAddsOrReplacesALevel) {
  Init();
  // Level 15 is new and has to appear between 10 and 20; level 100 exists already and has to be
  // replaced, not listed twice.
  Ok({"limits", "set", "15", "--kb-per-day", "1500", "--minutes-per-day", "75"});
  Ok({"limits", "set", "100", "--kb-per-day", "32767", "--minutes-per-day", "0"});
  EXPECT_EQ(Ok({"limits", "list"}),
            "level  kb_per_day  minutes_per_day\n"
            "   10        1000               60\n"
            "   15        1500               75\n"
            "   20        2000               90\n"
            "   50        5000              120\n"
            "  100       32767                0\n");
  // A new user's minutes come from the level just stored, 75.
  Ok({"user", "add", "Fifteen", "--security", "15"});
  EXPECT_NE(Ok({"user", "show", "Fifteen"}).find("time_left: 75\n"), std::string::npos);
}

TEST_F(SysopCommands, EveryFaultIsOneErrorLine) {
  Init();
  // A command line and a piece its error must contain. Several cases sit just past a limit: both
  // long names have 26 characters where 25 are allowed.
  struct Case {
    std::vector<std::string> args;
    const char* piece;
  };
  // clang-format off
  const Case cases[] = {
      {{"user", "show", "Nobody"}, "no user named \"Nobody\""},
      {{"user", "set", "Nobody", "--alias", "N"}, "no user named \"Nobody\""},
      {{"user", "add", "SYSOP"}, "a user named \"SYSOP\" is already there"},
      {{"user", "add", "Twenty-six characters long"}, "longer than 25 characters"},
      {{"user", "add", "Zed", "--alias", "An alias of twenty-six ch."}, "longer than 25 characters"},
      {{"user", "add", "  "}, "the name must not be empty"},
      {{"user", "add", "Zed", "--security", "32768"}, "--security"},
      {{"user", "set", "Sysop", "--kb-today", "-1"}, "--kb-today"},
      {{"user", "set", "Sysop", "--time-left", "lots"}, "--time-left"},
      {{"user", "set", "Sysop", "--ansi", "--no-ansi"}, "--ansi excludes --no-ansi"},
      {{"user", "show"}, "NAME"},
      {{"limits", "set", "10"}, "--kb-per-day is required"},
      {{"limits", "set", "10", "--kb-per-day", "40000", "--minutes-per-day", "5"}, "--kb-per-day"},
      {{"limits", "set", "-3", "--kb-per-day", "1", "--minutes-per-day", "5"}, "LEVEL"},
      {{"init", "--nodes", "0"}, "--nodes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every case has at least two words, but not a third: "user show" ends there.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    ExpectOneErrorLine(Grimbo(c.args), c.piece);
  }
  // Nothing of it was stored.
  EXPECT_EQ(
      Ok({"user", "show", "Sysop"}),
      "name: Sysop\nalias: The Keeper\nsecurity: 100\nkb_today: 0\ntime_left: 480\nnetwork_password: no\nssh_keys: 0\n");
}

// The steps build on each other: no directory, then an empty one, then a corrupt USERS.DB in it.
// Init is therefore not called at the start.
TEST_F(SysopCommands, ABadSystemDirectoryOrUserBaseIsOneErrorLine) {
  // No directory at all.
  for (const auto& args : std::vector<std::vector<std::string>>{{"user", "list"},
                                                                {"user", "show", "Sysop"},
                                                                {"limits", "list"},
                                                                {"user", "add", "Zed"}}) {
    ExpectOneErrorLine(Grimbo(args), "no system directory at " + board_);
  }
  // A directory without USERS.DB.
  std::filesystem::create_directory(board_);
  ExpectOneErrorLine(Grimbo({"user", "list"}), "no user base at " + board_ + "/USERS.DB");
  // A corrupt one; init leaves it as it is and says so.
  std::ofstream(board_ + "/USERS.DB") << std::string(4096, '\x5A');
  ExpectOneErrorLine(Grimbo({"user", "show", "Sysop"}),
                     board_ + "/USERS.DB is corrupt or not a Grimbo user base");
  ExpectOneErrorLine(Grimbo({"init", "--demo"}),
                     board_ + "/USERS.DB is corrupt or not a Grimbo user base");
  ExpectOneErrorLine(Grimbo({"limits", "set", "1", "--kb-per-day", "1", "--minutes-per-day", "1"}),
                     "is corrupt or not a Grimbo user base");
  // A file where the directory should be.
  const std::string file = dir_ / "plain";
  std::ofstream(file) << "x";
  // Calls RunGrimboOn itself because Grimbo is tied to board_.
  ExpectOneErrorLine(RunGrimboOn(file, {"user", "list"}), "is not a directory");
  ExpectOneErrorLine(RunGrimboOn(file, {"init", "--demo"}), file);
  if (geteuid() != 0) {  // root writes anywhere
    // The corrupt file has to go first, as init refuses to replace it and Init would fail.
    std::filesystem::remove(board_ + "/USERS.DB");
    Init();
    chmod(board_.c_str(), 0500);
    ExpectOneErrorLine(Grimbo({"user", "list"}),
                       "the system directory " + board_ + " is not writable");
    // Gives back the write permission, without which the files in the directory could not be
    // deleted.
    chmod(board_.c_str(), 0700);
  }
}

}  // namespace
}  // namespace grimbo
