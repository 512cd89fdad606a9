// grimbo run GRIMBO on a terminal: the main menu's bar moved with the
// terminal's arrow keys, the help screen, and Exit leaving the node free.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/menu_bar.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// The escape sequences a terminal sends for its arrow keys, so the test goes through the program's
// own key decoding.
constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";

class GrimboMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init", "--demo"}).status, 0);
  }

  std::string File(const std::string& name) const { return WholeFile(dir_ / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  TempDir dir_;
};

// The bar's items count from 0 to 5, with help at 4 and Exit at 5. Each key waits for the bar to
// arrive before the next is sent, so a missed or doubled step shows where it happens.
TEST_F(GrimboMenu, ArrowKeysHelpAndExit) {
  PtySession call({"--sysdir", dir_.path(), "run", "GRIMBO", "--user", "Esme Nightshade"});
  ASSERT_TRUE(call.WaitForText("Grimbo Main Menu")) << call.screen().Text();
  ASSERT_TRUE(WaitForBar(call, 0)) << call.screen().Text();
  EXPECT_TRUE(Exists("GRIMBO.BSY"));
  // The status fills 22 bytes, padded with NULs: 18 characters and 4 NULs here, 21 and 1 for the
  // help screen. The length is passed because a C string would end at the first NUL.
  EXPECT_EQ(File("USERDOES.1"), std::string("Grimbo : Main menu\0\0\0\0", 22));

  call.Send(kUp);  // wraps round to Exit
  ASSERT_TRUE(WaitForBar(call, 5)) << call.screen().Text();
  // The first Down wraps from Exit at 5 to item 0, and the last stops on help at 4, ready for
  // ENTER.
  for (int item = 0; item <= 4; ++item) {
    call.Send(kDown);
    ASSERT_TRUE(WaitForBar(call, item)) << call.screen().Text();
  }

  call.Send("\r");
  ASSERT_TRUE(call.WaitForText("Grimbo Help")) << call.screen().Text();
  ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
  const ScreenModel help = call.screen().Cp437Screen();
  ExpectPlain(help, 31, 9, "Using this Grimbo doll, you can curse users", 0x07);
  ExpectPlain(help, 31, 17, "victim logs in.", 0x07);
  EXPECT_EQ(File("USERDOES.1"), std::string("Grimbo : Viewing help\0", 22));

  call.Send("\r");
  ASSERT_TRUE(call.WaitForText("Grimbo Main Menu")) << call.screen().Text();
  // The menu comes back with the bar on help, where it was left, so a single Down reaches Exit.
  ASSERT_TRUE(WaitForBar(call, 4)) << call.screen().Text();
  call.Send(kDown);
  ASSERT_TRUE(WaitForBar(call, 5)) << call.screen().Text();
  call.Send("\r");
  EXPECT_EQ(call.WaitForExit(), 0);
  EXPECT_TRUE(call.Canonical());

  const std::string slots = File("ZEPHOL.ON");
  // Checked first because a shorter file would make the comparison below misleading. The first 31
  // bytes are the slot of this call's node, and all zeros mean that it is free.
  ASSERT_GE(slots.size(), 31u);
  EXPECT_EQ(slots.substr(0, 31), std::string(31, '\0'));
  EXPECT_FALSE(Exists("GRIMBO.BSY"));
  EXPECT_FALSE(Exists("USERDOES.1"));
}

}  // namespace
}  // namespace grimbo::testing
