// The help screen: its text in the text area, the continue prompt, the
// published activity and the log line.
#include "curse/show_help.h"

#include <gtest/gtest.h>

#include <string>

#include "common/screen_texts.h"
#include "curse/intro_frame.h"
#include "tests/curse/grimbo_fixture.h"
#include "tests/support/screen_expect.h"

namespace grimbo {
namespace {

using testing::ExpectBlank;
using testing::ExpectPlain;
using testing::TestHost;

void ExpectHelpScreen(const ScreenModel& screen) {
  testing::ExpectColourText(
      screen, 31, 7, "@X09▌@X1E               Grimbo Help                @X09▐@X07"_cp437);
  const struct {
    int row;
    std::string text;
  } lines[] = {
      {9, "Using this Grimbo doll, you can curse users"},
      {10, "of the BBS. There are 6 different types of"},
      {11, "curses, with pins in their head, arm, heart,"},
      {12, "groin, knee or foot. Each curse has its"},
      {13, "price, and the more expensive the curse, the"},
      {14, "more damage it will do."},
      {15, ""},
      {16, "The curse will be executed the next time the"},
      {17, "victim logs in."},
      {18, ""},
      {19, ""},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.row);
    ExpectPlain(screen, 31, line.row, line.text, 0x07);
    ExpectBlank(screen, 31 + static_cast<int>(line.text.size()), line.row,
                44 - static_cast<int>(line.text.size()), 0x07);
  }
  ExpectBlank(screen, 31, 20, 2, 0x07);
  testing::ExpectColourText(screen, 33, 20, kContinuePromptText);
}

TEST(ShowHelpTest, ShowsTheTextPublishesAndWaitsForEnter) {
  TestHost host;
  DrawIntroFrame(host);
  host.GotoXY(31, 12);
  host.PutString("what the menu left there");
  ActivityPublisher activity(host);
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    host.Type("x\r");
    ShowHelp(host, activity);
    EXPECT_TRUE(host.ScriptDone());
    ExpectHelpScreen(host.screen());
    EXPECT_EQ(host.log, std::vector<std::string>(static_cast<std::size_t>(time),
                                                 "Grimbo 3.1 : User viewed help"));
    EXPECT_EQ(testing::SlotOf(host, 1), testing::SlotText("Grimbo : Viewing help"));
    EXPECT_EQ(host.ReadFile("USERDOES.1"), std::string("Grimbo : Viewing help\0", 22));
  }
}

}  // namespace
}  // namespace grimbo
