// grimbo run GR_CHECK on a terminal, as a caller with a pending curse meets
// it: the notice drawn cell by cell in its colours, the damage stored in
// USERS.DB, the curse gone from GRIMBO.CRS; and the ways a call can end early.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/curse_record.h"
#include "common/screen_texts.h"
#include "host/cp437.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// The demo board of grimbo init: Esme (level 10, 60 minutes a day), the heart
// pin takes 200 KB and 8 minutes, MinTime is 10.
constexpr const char* kVictim = "Esme Nightshade";
constexpr const char* kCurser = "Mildred Hexley";
// The heart's index in kPinMarks, and also the pin number stored in the curse record.
constexpr int kHeart = 2;

class LogonCheck : public ::testing::Test {
 protected:
  // Two curses are pending, and only the first is for the caller. The other belongs to Patrick
  // O'Malley and has to outlast the call, which shows that the check removes the caller's curses
  // and not the whole file.
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init", "--demo"}).status, 0);
    ASSERT_TRUE(
        testing::AppendRecord(dir_ / "GRIMBO.CRS", MakeCurseRecord(kVictim, kCurser, kHeart)));
    ASSERT_TRUE(testing::AppendRecord(dir_ / "GRIMBO.CRS",
                                      MakeCurseRecord("Patrick O'Malley", kCurser, 0)));
  }

  std::vector<std::string> Run(const std::string& module) const {
    return {"--sysdir", dir_.path(), "run", module, "--user", kVictim};
  }
  // Asks a separate grimbo process, so the answer comes from what was stored on disk and not from
  // the state of the call under test.
  std::string Show(const std::string& user) const {
    return RunGrimboCommand({"--sysdir", dir_.path(), "user", "show", user}).out;
  }
  std::string File(const std::string& name) const { return WholeFile(dir_ / name); }

  TempDir dir_;
};

TEST_F(LogonCheck, ShowsTheNoticeAndTakesTheDamage) {
  PtySession call(Run("GR_CHECK"));
  ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
  // The screen is copied only after the prompt has appeared, since an earlier copy could catch the
  // notice half drawn.
  const ScreenModel screen = call.screen().Cp437Screen();

  ExpectColourText(screen, 1, 1, kBannerRule);
  ExpectColourText(screen, 1, 2, kBannerLogo, 0x08);
  ExpectColourText(screen, 1, 4, "@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄"_cp437);
  ExpectColourText(screen, 1, 13, "@X0F█@X07██@X08█  @X04█▌███████▐█  @X0F█@X07██@X08█"_cp437);
  const PinMark& pin = kPinMarks[kHeart];
  // A Cell holds the character and its colour, so the mark on the doll must match in both.
  EXPECT_EQ(screen.At(pin.column, pin.row), (Cell{'/', pin.attr}));
  ExpectPlain(screen, 27, 6, "It seems that you're not very popular...", 0x07);
  ExpectColourText(screen, 27, 8, "@X0FMildred Hexley@X07 has cursed you in the @X0Eheart@X07,");
  ExpectColourText(screen, 27, 9, "@X07which means that @X0B8@X07 min and @X0B200@X07 KB will be");
  ExpectPlain(screen, 27, 10, "substracted from your limits today.", 0x07);
  ExpectColourText(screen, 29, 14, kContinuePromptText);

  call.Send("\r");
  EXPECT_EQ(call.WaitForExit(), 0);
  EXPECT_TRUE(call.Canonical()) << "the terminal is given back cooked";

  const std::string shown = Show(kVictim);
  // The heart's price, taken from the demo user's fresh day: 0 + 200 KB, and 60 - 8 = 52 minutes.
  EXPECT_NE(shown.find("kb_today: 200\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("time_left: 52\n"), std::string::npos) << shown;
  const CurseRecord kept = MakeCurseRecord("Patrick O'Malley", kCurser, 0);
  // Compared as whole bytes: the caller's record is gone, and the other one is left unaltered as
  // the file's only content.
  EXPECT_EQ(File("GRIMBO.CRS"), RecordBytes(kept));
  EXPECT_NE(
      File("SYSTEM.LOG").find("Node 1: Gr_Check 3.1 : Substracting 8 min and 200 KB from user"),
      std::string::npos);
}

// The fixture's curses are for two other users, so Sysop has none. The output is captured
// directly, without a terminal, so even a lone colour or clear-screen sequence would make it
// non-empty.
TEST_F(LogonCheck, ACallerWithoutCursesSeesNothingAtAll) {
  const CommandResult result =
      RunGrimboCommand({"--sysdir", dir_.path(), "run", "GR_CHECK", "--user", "Sysop"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "") << "not even a cleared screen";
}

// ENTER is never sent, yet the 8 minutes are gone: the damage is stored before the prompt is
// answered, so hanging up on the notice does not avoid it. A hang-up still counts as a normal end,
// with status 0.
TEST_F(LogonCheck, AHangUpEndsTheModuleAndKeepsWhatItTook) {
  PtySession call(Run("GR_CHECK"));
  ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
  call.HangUp();
  EXPECT_EQ(call.WaitForExit(), 0);

  EXPECT_NE(File("SYSTEM.LOG").find("Host : GR_CHECK ended early: the caller hung up"),
            std::string::npos)
      << File("SYSTEM.LOG");
  EXPECT_NE(Show(kVictim).find("time_left: 52\n"), std::string::npos);
  // The busy file is removed on this way out too. Left behind, it would still mark the module as
  // running after the call.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "GRIMBO.BSY")) << "the module was unwound";
}

TEST_F(LogonCheck, ACrashGivesTheTerminalBack) {
  PtySession call(Run("GR_CHECK"));
  ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
  // Without this check the last one would prove little, as a terminal that never left cooked mode
  // would pass it too.
  EXPECT_FALSE(call.Canonical()) << "raw while the call runs";
  call.Signal(SIGSEGV);
  // A shell reports death by a signal as 128 plus its number, and the crashed call has to end with
  // that same status after restoring the terminal.
  EXPECT_EQ(call.WaitForExit(), 128 + SIGSEGV);
  EXPECT_TRUE(call.Canonical());
}

// The option replaces the user's 60 minutes a day as the starting point. Taking all 8 from 15
// would leave 7, below the minimum of 10, so the loss is cut to 15 - 10 = 5.
TEST_F(LogonCheck, TheCallsTimeComesFromTimeLeft) {
  std::vector<std::string> args = Run("GR_CHECK");
  args.insert(args.end(), {"--time-left", "15"});
  PtySession call(args);
  ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
  call.Send("\r");
  EXPECT_EQ(call.WaitForExit(), 0);
  // 15 minutes, MinTime 10: only 5 of the 8 are taken.
  EXPECT_NE(Show(kVictim).find("time_left: 10\n"), std::string::npos) << Show(kVictim);
}

}  // namespace
}  // namespace grimbo::testing
