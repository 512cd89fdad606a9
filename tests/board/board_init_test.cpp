// grimbo init's files: a board that the modules can use at once, files that
// are already there left alone, and the checks of the system directory.
#include "board/board_init.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/board_settings.h"
#include "board/ini_lookup.h"
#include "board/user_base.h"
#include "common/module_config.h"
#include "common/module_log.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TempDir;
using testing::TestHost;
using testing::WholeFile;

// Calls InitBoard on temporary directories, checks its report of created and kept files, and reads
// the results back through the loaders the modules use, so the text written and the text
// understood are tested together. Other tests run it over files that exist, and expect refusals to
// come before GRIMBO.INI or, for a bad node count, before any file is written. The last one
// compares the messages of RequireSystemDirectory word for word.
TEST(InitBoard, MakesABoardTheModulesCanUse) {
  TestHost host;
  const InitReport report = InitBoard(host.dir(), 6, true);
  EXPECT_EQ(report.created, (std::vector<std::string>{"USERS.DB", "GRIMBO.INI", "GRIMBO.WHT",
                                                      "GRIMBO.ANO", "BOARD.INI"}));
  EXPECT_TRUE(report.kept.empty());

  // Every key is there for the modules' own loaders; AliasMode only as a comment.
  const std::string ini = host.ReadFile("GRIMBO.INI");
  // Four kinds times six parts: 24 price keys, each of which must be present in the file.
  for (const char* kind : {"PinCostKB", "PinCostTime", "PinDamKB", "PinDamTime"}) {
    for (const char* part : {"Head", "Arm", "Heart", "Groin", "Knee", "Foot"}) {
      std::string value;
      EXPECT_TRUE(ReadIniValue(host.PathOf("GRIMBO.INI"), std::string(kind) + part, value, 7))
          << kind << part;
    }
  }
  // The line breaks around the text show that the key stands on a line of its own behind the
  // semicolon.
  EXPECT_NE(ini.find("\n;AliasMode=1\n"), std::string::npos);
  // Shared play is offered, commented out, so a new board is one node at a time.
  EXPECT_NE(ini.find("\n;SharedPlay=1\n"), std::string::npos);
  EXPECT_FALSE(LoadSharedPlay(host, kGrimboLogPrefix));
  const GrimboConfig grimbo = LoadGrimboConfig(host);
  EXPECT_FALSE(grimbo.alias_mode);
  for (const PinPrice& pin : grimbo.pins) {
    EXPECT_GT(pin.cost_kb, 0);
    EXPECT_GT(pin.cost_time, 0);
    EXPECT_GT(pin.damage_kb, pin.cost_kb) << "a curse takes more than it costs";
    // Equality is allowed here, unlike for the kilobytes: the foot's damage is 1 minute and its
    // cost is above 0, so both are 1.
    EXPECT_GE(pin.damage_time, pin.cost_time);
  }
  EXPECT_EQ(grimbo.pins[kHead].cost_kb, 100);
  EXPECT_EQ(grimbo.pins[kFoot].damage_time, 1);
  const CheckConfig check = LoadCheckConfig(host);
  EXPECT_EQ(check.min_time, 10);
  EXPECT_EQ(check.anon_str, "A dark stranger");
  EXPECT_EQ(LoadStatsConfig(host).enter_pex, "ENTER");
  // Has to follow the loaders above, since it is their complaints that would be in the log.
  EXPECT_EQ(host.log, std::vector<std::string>{}) << "every value of a new GRIMBO.INI is sound";

  // Asked separately because the content expected next is empty.
  EXPECT_TRUE(host.Exists("GRIMBO.WHT"));
  EXPECT_EQ(host.ReadFile("GRIMBO.WHT"), "");
  EXPECT_EQ(host.ReadFile("GRIMBO.ANO"), "");
  EXPECT_EQ(ReadBoardSettings(host.dir()).nodes, 6);
  for (const char* key :
       {"StallSeconds=60\n", "DefaultKbPerDay=1000\n", "DefaultMinutesPerDay=60\n"})
    EXPECT_NE(host.ReadFile("BOARD.INI").find(key), std::string::npos) << key;

  UserBase users(host.dir(), false);
  EXPECT_EQ(users.Limits().size(), 4u);
  EXPECT_GE(users.Count(), 3);
  bool no_ansi_user = false;
  for (const StoredUser& user : users.All()) {
    SCOPED_TRACE(user.record.name);
    // Demo users start with the full daily minutes of their security level.
    EXPECT_EQ(user.minutes_left, users.MinutesPerDay(user.record.security_level));
    no_ansi_user |= !HasAnsi(user.record);
  }
  EXPECT_TRUE(no_ansi_user) << "a demo user shows GRIMBO's refusal of a plain terminal";
}

TEST(InitBoard, MakesNoUsersUnlessAskedForTheDemoOnes) {
  TempDir dir;
  InitBoard(dir.path(), 2);
  UserBase users(dir.path(), false);
  EXPECT_EQ(users.Count(), 0);
  EXPECT_EQ(users.Limits().size(), 4u) << "the security-limits table is the board's own";
}

TEST(InitBoard, LeavesEveryFileThatIsThere) {
  // USERS.DB is left out of this loop, because the plain text written here is no user base and
  // would make InitBoard throw. It has its own case below.
  for (const char* file : {"GRIMBO.INI", "GRIMBO.WHT", "GRIMBO.ANO", "BOARD.INI"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    std::ofstream(dir / file) << "Nodes=2\nthe sysop's own\n";
    const InitReport report = InitBoard(dir.path(), 4);
    EXPECT_EQ(report.kept, std::vector<std::string>{file});
    // Five files make a board, so with one kept the other four are created.
    EXPECT_EQ(report.created.size(), 4u);
    EXPECT_EQ(WholeFile(dir / file), "Nodes=2\nthe sysop's own\n");
  }
  TempDir dir;
  {
    // The block ends this UserBase before InitBoard meets the file.
    UserBase users(dir.path(), true);
    users.Add(StoredUser{0, {"Only Me", "", 10, 2, 0}, 60, ""});
  }
  EXPECT_EQ(InitBoard(dir.path(), 4).kept, std::vector<std::string>{"USERS.DB"});
  EXPECT_EQ(UserBase(dir.path(), false).Count(), 1) << "no demo users in a user base that is there";
  // The call above made the four missing files, so this one finds all five and keeps them.
  EXPECT_EQ(InitBoard(dir.path(), 4).kept.size(), 5u);
}

TEST(InitBoard, AUserBaseThatIsNoneStopsItBeforeAnyFile) {
  TempDir dir;
  std::ofstream(dir / "USERS.DB")
      << "not a database at all, but long enough to be read as one........"
      << std::string(200, 'x');
  EXPECT_THROW(InitBoard(dir.path(), 4), UserBaseError);
  // The user base is dealt with first: when it fails, GRIMBO.INI has not been written.
  EXPECT_FALSE(std::filesystem::exists(dir / "GRIMBO.INI"));
}

TEST(InitBoard, MakesTheDirectoryAndItsParents) {
  TempDir dir;
  const std::string board = dir / "a/b/board";
  EXPECT_EQ(InitBoard(board, 1).created.size(), 5u);
  EXPECT_EQ(ReadBoardSettings(board).nodes, 1);
}

TEST(InitBoard, RefusesANodeCountOutOfRange) {
  TempDir dir;
  // 0 and 256 lie just outside the range of 1 to 255. The directory must still be empty
  // afterwards, so the count is checked before anything is made.
  EXPECT_THROW(InitBoard(dir.path(), 0), BoardError);
  EXPECT_THROW(InitBoard(dir.path(), 256), BoardError);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RequireSystemDirectory, NamesWhatIsWrong) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  // Turns the outcome into text: the error's message, or an empty string when the directory is
  // accepted.
  auto message = [](const std::string& path) {
    try {
      RequireSystemDirectory(path);
    } catch (const BoardError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message(dir.path()), "");
  EXPECT_EQ(message(dir / "none"),
            "no system directory at " + (dir / "none") + " (grimbo init makes one)");
  EXPECT_EQ(message(dir / "file"),
            "the system directory " + (dir / "file") + " is not a directory");
  if (geteuid() != 0) {  // root writes anywhere
    // Takes the write permission from the owner, which is the state the third message is for.
    chmod(dir.path().c_str(), 0500);
    EXPECT_EQ(message(dir.path()), "the system directory " + dir.path() + " is not writable");
    // Gives it back, because the file inside cannot be removed from a directory that is not
    // writable.
    chmod(dir.path().c_str(), 0700);
  }
}

}  // namespace
}  // namespace grimbo
