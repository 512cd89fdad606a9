// The road of a curse on the real host: a caller curses another in the heart
// from GRIMBO on node 1 and pays; the victim logs in on node 2, GR_CHECK names
// the curser (or the anonymous text), the pin stands in the doll's heart and
// the damage is taken. Checked on both screens, in USERS.DB, GRIMBO.CRS,
// GRIMBO.STF and SYSTEM.LOG.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "common/screen_texts.h"
#include "host/cp437.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/menu_bar.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// The demo board of grimbo init: Mildred (level 20: 2000 KB and 90 minutes a
// day) curses Esme (level 10, 60 minutes); the heart pin costs 4 minutes and
// 80 KB and takes 8 minutes and 200 KB; AnonStr is "A dark stranger".
constexpr const char* kCurser = "Mildred Hexley";
constexpr const char* kVictim = "Esme Nightshade";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";
constexpr int kHeart = 2;

/// Reads output until done() holds; false after a few seconds.
bool WaitUntil(PtySession& call, const std::function<bool(const ScreenModel&)>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done(call.screen().Cp437Screen())) {
    if (std::chrono::steady_clock::now() > end) return false;
    call.Settle(std::chrono::milliseconds(50));
  }
  return true;
}

/// The parameter: the curser stands in GRIMBO.ANO.
class RoadOfACurse : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init", "--demo"}).status, 0);
  }

  std::string File(const std::string& name) const { return WholeFile(dir_ / name); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  std::string Show(const std::string& user) const {
    return RunGrimboCommand({"--sysdir", dir_.path(), "user", "show", user}).out;
  }

  /// GRIMBO on node 1: "Curse a user", the victim, the heart, Enter, Exit.
  void CurseInTheHeart() {
    PtySession call({"--sysdir", dir_.path(), "run", "GRIMBO", "--user", kCurser});
    ASSERT_TRUE(call.WaitForText("Grimbo Main Menu")) << call.screen().Text();
    call.Send("\r");
    ASSERT_TRUE(call.WaitForText("Enter name or alias of the user to curse :"))
        << call.screen().Text();
    call.Send("Nightshade\r");
    ASSERT_TRUE(call.WaitForText("Curse this person ?")) << call.screen().Text();
    const ScreenModel found = call.screen().Cp437Screen();
    ExpectColourText(found, 31, 14, "@X0EF@X07ound @X0BEsme Nightshade@X07,");
    ExpectColourText(found, 31, 15, "@X0Fa@X07lias @X0BShade");

    call.Send("y");
    ASSERT_TRUE(call.WaitForText("Where do you want the pin ?")) << call.screen().Text();
    call.Send(kDown);
    call.Send(kDown);
    const PinMark& pin = kPinMarks[kHeart];
    ASSERT_TRUE(WaitUntil(call, [&](const ScreenModel& s) {
      return s.At(kPinColumn, kFirstItemRow + kHeart).attr == kBarAttr &&
             s.At(pin.column, pin.row).ch == '/';
    })) << call.screen().Text();
    const ScreenModel chosen = call.screen().Cp437Screen();
    ExpectPlain(chosen, kPinColumn, 13, "     Heart    ", kBarAttr);
    EXPECT_EQ(chosen.At(pin.column, pin.row), (Cell{'/', pin.attr}));
    ExpectColourText(chosen, 40, 18, "@X0BC@X03ost @X0B: @X0E4@X07 min, and @X0E80@X07 KB");
    ExpectColourText(chosen, 38, 19, "@X0BD@X03amage @X0B: @X0E8@X07 min, and @X0E200@X07 KB");

    call.Send("\r");  // the spell takes five seconds
    ASSERT_TRUE(call.WaitForText("Victim has been cursed")) << call.screen().Text();
    ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
    const ScreenModel cursed = call.screen().Cp437Screen();
    ExpectColourText(cursed, 31, 9, "@X0FV@X07ictim @X0F: @X0BEsme Nightshade");
    ExpectColourText(
        cursed, 39, 16,
        "@X02─@X0A─ @X0FV@X07ictim @X0Fh@X07as @X0Fb@X07een @X0Fc@X07ursed @X0A─@X02─"_cp437);
    ExpectColourText(cursed, 33, 20, kContinuePromptText);

    call.Send("\r");
    ASSERT_TRUE(WaitUntil(call,
                          [&](const ScreenModel& s) {
                            return s.At(kMenuColumn, kFirstItemRow).attr == kBarAttr &&
                                   s.At(pin.column, pin.row).ch == ' ';
                          }))
        << "back on the menu, the pin taken out: " << call.screen().Text();
    call.Send(kUp);
    ASSERT_TRUE(WaitUntil(call, [](const ScreenModel& s) {
      return s.At(kMenuColumn, kFirstItemRow + 5).attr == kBarAttr;
    })) << call.screen().Text();
    call.Send("\r");
    EXPECT_EQ(call.WaitForExit(), 0);
  }

  /// GR_CHECK for the victim on node 2; the notice's screen.
  ScreenModel VictimLogsIn() {
    PtySession call({"--sysdir", dir_.path(), "run", "GR_CHECK", "--user", kVictim, "--node", "2"});
    EXPECT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
    const ScreenModel notice = call.screen().Cp437Screen();
    call.Send("\r");
    EXPECT_EQ(call.WaitForExit(), 0);
    return notice;
  }

  TempDir dir_;
};

TEST_P(RoadOfACurse, CursedInTheHeartOnOneNodeFeltOnAnother) {
  const bool anonymous = GetParam();
  if (anonymous) Write("GRIMBO.ANO", std::string(kCurser) + "\r\n");
  CurseInTheHeart();
  if (HasFatalFailure()) return;

  const CurseRecord record = MakeCurseRecord(kVictim, kCurser, kHeart);
  const std::string bytes = RecordBytes(record);
  EXPECT_EQ(File("GRIMBO.CRS"), bytes);
  EXPECT_EQ(File("GRIMBO.STF"), bytes);
  const std::string curser = Show(kCurser);
  EXPECT_NE(curser.find("kb_today: 80\n"), std::string::npos) << curser;
  EXPECT_NE(curser.find("time_left: 86\n"), std::string::npos) << curser;

  const ScreenModel notice = VictimLogsIn();
  const PinMark& pin = kPinMarks[kHeart];
  EXPECT_EQ(notice.At(pin.column, pin.row), (Cell{'/', pin.attr}));
  ExpectColourText(notice, 27, 8,
                   std::string("@X0F") + (anonymous ? "A dark stranger" : kCurser) +
                       "@X07 has cursed you in the @X0Eheart@X07,");
  ExpectColourText(notice, 27, 9, "@X07which means that @X0B8@X07 min and @X0B200@X07 KB will be");

  const std::string victim = Show(kVictim);
  EXPECT_NE(victim.find("kb_today: 200\n"), std::string::npos) << victim;
  EXPECT_NE(victim.find("time_left: 52\n"), std::string::npos) << victim;
  EXPECT_EQ(File("GRIMBO.CRS"), "") << "the curse is applied once";
  EXPECT_EQ(File("GRIMBO.STF"), bytes) << "the history keeps it";

  const std::string log = File("SYSTEM.LOG");
  EXPECT_NE(log.find("Node 1: Grimbo 3.1 : User Esme Nightshade has been cursed in the Heart\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 2: Gr_Check 3.1 : Substracting 8 min and 200 KB from user"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Curser, RoadOfACurse, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Anonymous" : "Named";
                         });

}  // namespace
}  // namespace grimbo::testing
