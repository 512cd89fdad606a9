// grimbo user delete as a sysop runs it on a board's files: the user and
// their account go, the curses pending on them leave GRIMBO.CRS through the
// logon check's own rewrite, after a step a killed node left is finished,
// and the history stays; every refusal changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "board/user_base.h"
#include "common/busy_flag.h"
#include "common/curse_record.h"
#include "common/step_journal.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/raw_sql.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::CommandResult;
using testing::RawNumber;
using testing::RecordBytes;
using testing::RunGrimboOn;
using testing::TempDir;
using testing::WholeFile;

// Runs grimbo commands on a demo board in a temporary directory and compares exit status, output
// and file bytes with what a delete must leave. The fixture makes the board, the tests write curse
// files into it, and a grimbo run then does the work under test. Three of the tests start from the
// same five pending curses and compare the file byte for byte, so a wrong drop and a changed order
// both show. The fourth has no curse on the deleted user and holds the busy flag during the run.
constexpr const char* kGone = "Mildred Hexley";  // alias Granny Hex

const CurseRecord kEsme = MakeCurseRecord("Esme Nightshade", "Sysop", 1);
const CurseRecord kByName = MakeCurseRecord("Mildred Hexley", "Sysop", 2);
// A delete matches the first name of a record. She stands second here, so this curse is kept in
// both cases of the first test.
const CurseRecord kByHer = MakeCurseRecord("Patrick O'Malley", "Mildred Hexley", 3);
const CurseRecord kOtherCase = MakeCurseRecord("MILDRED HEXLEY", "Esme Nightshade", 4);
// Matched only with AliasMode=1. Without it kByName and kOtherCase go, which makes 2 dropped; with
// it this one goes too, which makes 3.
const CurseRecord kByAlias = MakeCurseRecord("Granny Hex", "Sysop", 5);
const std::vector<CurseRecord> kPending = {kEsme, kByName, kByHer, kOtherCase, kByAlias};

class UserDelete : public ::testing::Test {
 protected:
  // Uses board_ as it is at the call, so a test can point board_ elsewhere and call this again for
  // another board.
  void SetUp() override { ASSERT_EQ(Grimbo({"init", "--demo"}).status, 0); }
  CommandResult Grimbo(std::vector<std::string> args) {
    return RunGrimboOn(board_, std::move(args));
  }
  std::string Path(const std::string& file) const { return board_ + "/" + file; }
  void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(Path(file), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& file) { return WholeFile(Path(file)); }
  bool Exists(const std::string& file) { return std::filesystem::exists(Path(file)); }
  std::int64_t Count(const char* sql) { return RawNumber(Path("USERS.DB"), sql); }

  // Must stay above board_, whose initializer reads dir_.path(): members are initialized in the
  // order of declaration.
  TempDir dir_;
  std::string board_ = dir_.path();
};

TEST_F(UserDelete, TheUserAndTheirCursesGoAndTheHistoryStays) {
  struct Case {
    const char* name;
    const char* ini;
    std::vector<CurseRecord> kept;
    int dropped;
  };
  const Case cases[] = {
      {"by name, in any letter case", "", {kEsme, kByHer, kByAlias}, 2},
      {"in alias mode by the alias too", "AliasMode=1\n", {kEsme, kByHer}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c is a reference into cases, so the pointer difference is its index and the boards are the
    // subdirectories 0 and 1. A loop over copies would break this.
    board_ = dir_ / std::to_string(&c - cases);  // a board of its own
    SetUp();
    {
      // Gives the delete rows to remove beside the user's own. Without the door name the count of
      // 0 further down would prove nothing. The block ends this UserBase before grimbo runs on the
      // board.
      UserBase users(board_, false);
      users.SetPasswordHash(kGone, "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");
      users.AddSshKey(kGone, "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIExample granny");
      users.StoreDoorName(kGone, {"Mildred Hexley of Thornwood", true});
    }
    Write("GRIMBO.INI", c.ini);
    Write("GRIMBO.CRS", RecordBytes(kPending));
    // The same bytes as the pending file, so a delete that filtered the history as well would
    // change them.
    Write("GRIMBO.STF", RecordBytes(kPending));
    // Taken after the password is set and before the delete, so that the later count can be
    // compared with this one minus 1.
    const std::int64_t accounts = Count("SELECT count(*) FROM accounts");

    // Typed in small letters; the output and the log are expected to give the name as it is
    // stored.
    const CommandResult r = Grimbo({"user", "delete", "mildred hexley"});
    const std::string dropped = std::to_string(c.dropped) + " pending curses on them dropped";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Deleted \"Mildred Hexley\"; " + dropped + ".\n");
    EXPECT_EQ(Read("GRIMBO.CRS"), RecordBytes(c.kept)) << "the others in their order";
    EXPECT_EQ(Read("GRIMBO.STF"), RecordBytes(kPending)) << "the history as it was";
    for (const char* left : {"GRIMBO.JNL", "GRIMBO.TMP", "GRIMBO.NEW", "GRIMBO.BSY"})
      EXPECT_FALSE(Exists(left)) << left;
    EXPECT_NE(Grimbo({"user", "show", kGone}).status, 0);
    EXPECT_EQ(Count("SELECT count(*) FROM accounts"), accounts - 1);
    EXPECT_EQ(Count("SELECT count(*) FROM door_names WHERE name = 'Mildred Hexley'"), 0);
    const std::string log = Read("SYSTEM.LOG");
    EXPECT_NE(log.find("Node 0: Host : The sysop deleted the user Mildred Hexley; " + dropped),
              std::string::npos)
        << log;
  }
}

TEST_F(UserDelete, AStepAKilledNodeLeftIsFinishedFirst) {
  // A logon check killed after GRIMBO.CRS became GRIMBO.TMP, nothing applied.
  Write("GRIMBO.JNL", CheckJournalText({NewToken(), false, false}));
  // The curses are written to GRIMBO.TMP and not to GRIMBO.CRS, so the three expected back below
  // have to come through the recovery.
  Write("GRIMBO.TMP", RecordBytes(kPending));
  const CommandResult r = Grimbo({"user", "delete", kGone});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("GRIMBO.CRS"), RecordBytes({kEsme, kByHer, kByAlias}));
  EXPECT_FALSE(Exists("GRIMBO.JNL"));
  EXPECT_FALSE(Exists("GRIMBO.TMP"));
  const std::string log = Read("SYSTEM.LOG");
  const std::size_t recovered = log.find("Host : Logon check that ended early");
  // Stops here when the recovery line is missing, as the comparison of positions needs a real one.
  ASSERT_NE(recovered, std::string::npos) << log;
  EXPECT_LT(recovered, log.find("The sysop deleted the user")) << log;
}

TEST_F(UserDelete, ARefusalIsOneLineAndChangesNothing) {
  // The refusal over the closed files depends on curses pending on her: with none, the delete does
  // not wait for GRIMBO.BSY, as the last test shows.
  Write("GRIMBO.CRS", RecordBytes(kPending));
  // A GRIMBO.BSY with text in it: the sysop closed the game.
  Write("GRIMBO.BSY", "closed for the night\n");
  struct Case {
    const char* name;
    const char* user;
    std::string err;
  };
  const Case cases[] = {
      {"an unknown name", "Nobody", "grimbo: no user named \"Nobody\"\n"},
      {"the curse files closed", kGone,
       "grimbo: GRIMBO.BSY is a file with text in it (the sysop's closing of the game), not a "
       "busy flag; it keeps every node out until it is removed; nothing changed, try again "
       "later\n"},
  };
  // GRIMBO.BSY has its text in both cases, so the first row also shows that an unknown name is
  // reported ahead of the closed files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult r = Grimbo({"user", "delete", c.user});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Grimbo({"user", "show", kGone}).status, 0);
    EXPECT_EQ(Read("GRIMBO.CRS"), RecordBytes(kPending));
  }
}

TEST_F(UserDelete, AUserWithNothingPendingWaitsForNoNodeInGrimbo) {
  Write("GRIMBO.CRS", RecordBytes({kEsme}));
  BusyFlag held(Path("GRIMBO.BSY"));  // a node's whole GRIMBO run
  // The flag must really be held, or the delete's success would say nothing about waiting.
  ASSERT_EQ(held.Take(), BusyResult::kTaken);
  const CommandResult r = Grimbo({"user", "delete", kGone});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted \"Mildred Hexley\"; 0 pending curses on them dropped.\n");
  EXPECT_EQ(Read("GRIMBO.CRS"), RecordBytes({kEsme}));
}

}  // namespace
}  // namespace grimbo
