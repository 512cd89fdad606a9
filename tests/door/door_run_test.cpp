// grimbo door end to end: GR_CHECK over pipes in raw CP437, GRIMBO in a
// pseudo-terminal driven by the caller's own escape sequences, the files
// written back for the board, and the ways a door run ends early.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>

#include "common/curse_record.h"
#include "common/screen_texts.h"
#include "host/cp437.h"
#include "node/renderer.h"
#include "tests/door/curse_in_grimbo.h"
#include "tests/door/sample_drop_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/menu_bar.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// Runs the real program in a fresh system directory for each test and judges it by exit status,
// output and the files it leaves. A test writes a drop file, often queues a curse for its caller,
// and then starts the door over pipes or, where the menu is played, on a pseudo-terminal. The
// prices here are the source of the expected numbers: a curse in the heart takes 25 minutes and
// 300 KB from its victim, one in the head costs the curser 1 minute and 10 KB.
constexpr const char* kIni =
    "PinDamKBHeart=300\nPinDamTimeHeart=25\nPinCostKBHead=10\nPinCostTimeHead=1\nMinTime=10\n";

// What a curse in the head by the caller of the DOOR.SYS sample must leave in GRIMBO.CRS. It is
// compared byte for byte, so the record may hold nothing that differs from run to run.
const CurseRecord kEsmeCursed = MakeCurseRecord("Esme Nightshade", "Bob Sample", 0);

class DoorRun : public ::testing::Test {
 protected:
  // The settings are written after init, so they replace any GRIMBO.INI that init made. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(RunGrimboOn(dir.path(), {"init", "--demo"}).status, 0);
    Write("GRIMBO.INI", kIni);
  }

  // Binary mode keeps the line ends exactly as given. The stream is a temporary, closed at the end
  // of the statement, so a door started next finds the file complete.
  void Write(const std::string& file, std::string_view bytes) const {
    std::ofstream(dir / file, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& file) const { return WholeFile(dir / file); }
  bool Exists(const std::string& file) const { return std::ifstream(dir / file).good(); }
  // Appends, so that several calls queue several curses. Pin 2 is the heart, which sets the price
  // the victim pays. The return type has to be void for ASSERT_TRUE to be usable here.
  void Curse(const std::string& victim) const {
    ASSERT_TRUE(
        testing::AppendRecord(dir / "GRIMBO.CRS", MakeCurseRecord(victim, "Carl Curser", 2)));
  }
  // Asks the program itself instead of reading USERS.DB, so the tests do not depend on how that
  // file is laid out.
  std::string UserShow(const std::string& name) const {
    return RunGrimboOn(dir.path(), {"user", "show", name}).out;
  }
  // Puts the common arguments in front: {"GR_CHECK"} becomes --sysdir, the directory, door,
  // GR_CHECK. The vector is taken by value because it is changed.
  std::vector<std::string> Door(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--sysdir", dir.path(), "door"});
    return args;
  }

  TempDir dir;
};

TEST_F(DoorRun, GrCheckOverPipesInCp437) {
  Write("DOOR32.SYS", Join(With(With(Door32Sample(), 6, "Victor Victim"), 7, "Vic"), "\r\n"));
  Curse("Victor Victim");
  // The single Enter on standard input answers the continue prompt after the notice; the door then
  // ends by itself.
  const CommandResult call =
      RunGrimboCommand(Door({"GR_CHECK", "--dropfile", dir / "DOOR32.SYS"}), "\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(call.err, "") << "no raw-mode call may complain about a pipe";
  // The block glyphs of the banner, such as U+2588, begin with these two bytes in UTF-8.
  EXPECT_EQ(call.out.find("\xE2\x96"), std::string::npos) << "UTF-8 block glyphs in a CP437 stream";

  // The last frame, then the bytes that give the board its terminal back.
  const std::string restore = Renderer(RenderOptions{Charset::kCp437, false}).Restore();
  ASSERT_TRUE(call.out.ends_with(restore));
  VtermScreen term;
  // The restore bytes are cut off first, so that they cannot change the last frame before it is
  // compared.
  term.Feed(Cp437TerminalBytes(call.out.substr(0, call.out.size() - restore.size())));
  const ScreenModel s = term.Cp437Screen();
  ExpectColourText(s, 1, 1, kBannerRule);
  ExpectColourText(s, 1, 3, kBannerRule);
  ExpectColourText(s, 1, 4, "@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄"_cp437);
  ExpectColourText(s, 1, 11,
                   "@X0F█@X07██@X08█  @X04█████@XCF @X04█@XCF/@X04███  @X0F█@X07██@X08█"_cp437);
  ExpectPlain(s, 27, 6, "It seems that you're not very popular...", 0x07);
  ExpectColourText(s, 27, 8, "@X0FCarl Curser@X07 has cursed you in the @X0Eheart@X07,");
  ExpectColourText(s, 27, 9, "@X07which means that @X0B25@X07 min and @X0B300@X07 KB will be");
  ExpectColourText(s, 29, 14, kContinuePromptText);

  // The caller is a user of the board now, and paid for the curse there.
  EXPECT_EQ(Read("GRIMBO.CRS"), "");
  const std::string user = UserShow("Victor Victim");
  // The newline is part of each search: without it "alias: Vic" would also match an alias of
  // Victor, and 300 would match 3000.
  EXPECT_NE(user.find("alias: Vic\n"), std::string::npos) << user;
  EXPECT_NE(user.find("security: 50\n"), std::string::npos) << user;
  EXPECT_NE(user.find("kb_today: 300\n"), std::string::npos) << user;
  EXPECT_NE(user.find("time_left: 20\n"), std::string::npos) << user;
}

TEST_F(DoorRun, ADropFileThatSaysAnsiHasABbsTerminalThatGetsCp437Letters) {
  // DOOR32.SYS line 10 is 1: ANSI, a BBS terminal, for which 0x81 is u umlaut.
  Write("DOOR32.SYS", Join(With(Door32Sample(), 6, "Victor Victim"), "\r\n"));
  // The escape ends after 81 because the next letter, l, is no hexadecimal digit; a letter from a
  // to f there would be read as part of it.
  ASSERT_TRUE(testing::AppendRecord(dir / "GRIMBO.CRS",
                                    MakeCurseRecord("Victor Victim", "Carl M\x81ller", 2)));
  const CommandResult call =
      RunGrimboCommand(Door({"GR_CHECK", "--dropfile", dir / "DOOR32.SYS"}), "\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_NE(call.out.find("Carl M\x81ller"), std::string::npos) << call.out;
}

TEST_F(DoorRun, WriteBackAfterACurse) {
  // A board with no real daily limit: KB counts above the 16-bit range.
  const DropLines sent = With(With(DoorSysSample(), 30, "40000"), 31, "999999");
  Write("DOOR.SYS", Join(sent, "\r\n"));
  Curse("Bob Sample");
  const CommandResult call =
      RunGrimboCommand(Door({"GR_CHECK", "--dropfile", dir / "DOOR.SYS", "--write-back",
                             "--moduser", dir / "MODUSER.DAT"}),
                       "\r");
  ASSERT_EQ(call.status, 0) << call.err;

  // 126 minutes less the heart's 25, 40000 KB and its 300; nothing else moved.
  EXPECT_EQ(Read("DOOR.SYS"),
            Join(With(With(With(sent, 18, "6060"), 19, "101"), 30, "40300"), "\r\n"));
  // MODUSER.DAT gets the change in minutes, not the new total, so the heart's 25 appear as a
  // negative number after blank lines.
  EXPECT_EQ(Read("MODUSER.DAT"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n-25\r\n");
  const std::string user = UserShow("Bob Sample");
  // The user base must hold the same count as the file written back, although it is above 32767.
  EXPECT_NE(user.find("kb_today: 40300\n"), std::string::npos) << user;
  EXPECT_NE(user.find("alias: Bobby\n"), std::string::npos) << user;
}

TEST_F(DoorRun, AnyNodeOfTheBoardUpTo255) {
  // BOARD.INI counts 4 nodes; the board numbers its own slots.
  Write("DOOR32.SYS", Join(With(Door32Sample(), 11, "200"), "\r\n"));
  Curse("Ann Example");
  const CommandResult call =
      RunGrimboCommand(Door({"GR_CHECK", "--dropfile", dir / "DOOR32.SYS"}), "\r");
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_NE(Read("SYSTEM.LOG").find("Node 200: "), std::string::npos) << Read("SYSTEM.LOG");
  EXPECT_EQ(Read("GRIMBO.CRS"), "") << "the curse reached its victim";
}

TEST_F(DoorRun, ABrokenDropFileOrLineRunsNothing) {
  Write("DOOR.SYS", Join(Lines(DoorSysSample(), 18), "\n"));
  Write("BADSOCK.SYS", Join(With(With(Door32Sample(), 1, "2"), 2, "77"), "\r\n"));
  // Handle 1 is open in the door, being its standard output, but it is no socket. That makes it a
  // different error from handle 77, which is not open.
  Write("FILESOCK.SYS", Join(With(With(Door32Sample(), 1, "2"), 2, "1"), "\r\n"));
  Write("SERIAL.SYS", Join(With(Door32Sample(), 1, "1"), "\r\n"));
  // One curse for the caller of each sample, so a door that ran in spite of a bad file would have
  // something to deliver and would change GRIMBO.CRS.
  Curse("Bob Sample");
  Curse("Ann Example");
  const struct {
    const char* file;
    std::string error;
  } cases[] = {
      {"DOOR.SYS",
       " line 19: missing: DOOR.SYS has 52 lines (31 in its older form), and the file ends after line 18"},
      {"BADSOCK.SYS",
       " line 2: handle 77 is not open in the door (Bad file descriptor); the board must let the "
       "door inherit its socket"},
      {"FILESOCK.SYS",
       " line 2: handle 1 is not a socket; comm type 2 hands the door the caller's telnet socket"},
      {"SERIAL.SYS",
       " line 1: comm type 1 (a serial port) cannot be taken over by a door on this system; let "
       "the board hand the door its socket (2) or standard input and output (0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CommandResult call =
        RunGrimboCommand(Door({"GR_CHECK", "--dropfile", dir / c.file}), "\r");
    // A door that could not start exits with 1; one that started and was cut short exits with 2.
    EXPECT_EQ(call.status, 1);
    EXPECT_EQ(call.err, "grimbo: " + (dir / c.file) + c.error + "\n");
    EXPECT_EQ(call.out, "");
  }
  // Both records are still there, so no curse was used up by the refused runs.
  EXPECT_EQ(Read("GRIMBO.CRS").size(), 2 * sizeof(CurseRecord));
}

TEST_F(DoorRun, GrimboBarFollowsTheCallersCursorKeys) {
  Write("DOOR.SYS", Join(DoorSysSample(), "\r\n"));
  PtySession call(Door({"GRIMBO", "--dropfile", dir / "DOOR.SYS", "--charset", "utf8"}));
  ASSERT_TRUE(call.WaitForText("Grimbo Main Menu")) << call.screen().Text();
  ASSERT_TRUE(WaitForBar(call, 0)) << call.screen().Text();

  // Ctrl-C is the caller's character, not the end of the door; a terminal's
  // late cursor report is no key; then Down, as the caller's terminal sends
  // it, moves the bar one row.
  call.Send("\x03");
  call.Send("\x1b[24;80R");
  call.Send("\x1b[B");
  // One wait covers all three sends: the bar can only be on entry 1 if the door survived Ctrl-C
  // and the report did not count as a key.
  ASSERT_TRUE(WaitForBar(call, 1)) << call.screen().Text();
  // The row the bar has left must be back in its plain colour.
  EXPECT_EQ(call.screen().At(kMenuColumn, kFirstItemRow).attr, 0x07);
  call.Send("\x1b[A");
  ASSERT_TRUE(WaitForBar(call, 0)) << call.screen().Text();
  call.Send("\x1b[A");  // round to Exit
  // Moving up from entry 0 wraps round to the last of six entries, number 5.
  ASSERT_TRUE(WaitForBar(call, 5)) << call.screen().Text();
  call.Send("\r");
  EXPECT_EQ(call.WaitForExit(), 0) << call.screen().Text();
  // Checked after the exit, when the terminal must be back in line mode.
  EXPECT_TRUE(call.Canonical()) << "the board gets its terminal back as it was";
  EXPECT_FALSE(Exists("GRIMBO.BSY"));
}

TEST_F(DoorRun, WriteBackAfterCursingInGrimbo) {
  const DropLines sent = DoorSysSample();
  Write("DOOR.SYS", Join(sent, "\r\n"));
  PtySession call(Door({"GRIMBO", "--dropfile", dir / "DOOR.SYS", "--charset", "utf8",
                        "--write-back", "--moduser", dir / "MODUSER.DAT"}));
  ASSERT_TRUE(CurseInGrimbo(call, "Esme Nightshade", "\x1b[B\x1b[A"));  // down and back to the head

  // CurseInGrimbo has already waited for the door to exit, so the files are complete when they are
  // read.
  EXPECT_EQ(Read("GRIMBO.CRS"), RecordBytes(kEsmeCursed));
  // The curser pays for the head: 126 - 1 = 125 minutes, 125 * 60 = 7500 seconds, and 10 KB more
  // makes 130.
  EXPECT_EQ(Read("DOOR.SYS"),
            Join(With(With(With(sent, 18, "7500"), 19, "125"), 30, "130"), "\r\n"));
  EXPECT_EQ(Read("MODUSER.DAT"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n-1\r\n");
}

TEST_F(DoorRun, HangUpAndSignalsEndGrimboThroughItsCleanUp) {
  Write("DOOR.SYS", Join(DoorSysSample(), "\r\n"));
  // The same arguments serve the run over pipes and both runs on a pseudo-terminal.
  const auto door = Door({"GRIMBO", "--dropfile", dir / "DOOR.SYS", "--charset", "utf8"});

  // End of input on a pipe: cleaned up, and the board told the caller was gone.
  const CommandResult piped = RunGrimboCommand(door);
  EXPECT_EQ(piped.status, 2) << piped.err;
  EXPECT_EQ(piped.err, "grimbo: the caller hung up\n");
  EXPECT_FALSE(Exists("GRIMBO.BSY"));

  // SIGTERM and SIGHUP from the board.
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    PtySession call(door);
    // The signal may only be sent once the menu is up; earlier it could hit the door before GRIMBO
    // had anything to clean up.
    ASSERT_TRUE(call.WaitForText("Grimbo Main Menu")) << call.screen().Text();
    // The flag has to be seen while GRIMBO runs, or its absence afterwards would prove nothing.
    ASSERT_TRUE(Exists("GRIMBO.BSY"));
    call.Signal(signal);
    EXPECT_EQ(call.WaitForExit(), 2);
    EXPECT_FALSE(Exists("GRIMBO.BSY")) << "the clean-up handler gives the flag back";
  }
  // The log is read once, after all the runs, and still holds the ends of the earlier ones: the
  // hang-up on the pipe and the interruption by signal.
  const std::string log = Read("SYSTEM.LOG");
  EXPECT_NE(log.find("GRIMBO ended early: the caller hung up"), std::string::npos) << log;
  EXPECT_NE(log.find("GRIMBO ended early: the call was interrupted"), std::string::npos) << log;
}

}  // namespace
}  // namespace grimbo::testing
