// The help screen as the caller reads it: the text area cell by cell, the
// continue prompt, the frame around it untouched; the published activity and
// the log line.
#include "curse/show_help.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/screen_texts.h"
#include "curse/intro_frame.h"
#include "tests/curse/grimbo_fixture.h"
#include "tests/support/screen_expect.h"

namespace grimbo {
namespace {

using testing::AttrLetter;
using testing::ExpectBlank;
using testing::ExpectCellRows;
using testing::TestHost;

// The text area, columns 31 to 74 of rows 7 to 19, as the caller reads it.
// clang-format off
constexpr std::string_view kHelpGlyphs[] = {
    "▌               Grimbo Help                ▐"_cp437,
    "                                            ",
    "Using this Grimbo doll, you can curse users ",
    "of the BBS. There are 6 different types of  ",
    "curses, with pins in their head, arm, heart,",
    "groin, knee or foot. Each curse has its     ",
    "price, and the more expensive the curse, the",
    "more damage it will do.                     ",
    "                                            ",
    "The curse will be executed the next time the",
    "victim logs in.                             ",
    "                                            ",
    "                                            ",
};
// clang-format on
// clang-format off
constexpr std::string_view kHelpAttrs[] = {
    "bYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYb",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",  // the frame's, untouched
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
};
// clang-format on
constexpr AttrLetter kLegend[] = {{'b', 0x09}, {'Y', 0x1E}, {'k', 0x08}, {'w', 0x07}};

// Checks the full screen in three parts: the text area against the tables, the prompt row, and all
// the rest against a newly drawn frame. A stray write anywhere shows up in one of them.
void ExpectHelpScreen(const ScreenModel& screen) {
  // The tables have 13 rows, so this covers rows 7 to 19; row 20 follows separately because the
  // prompt starts at column 33, behind two blanks.
  ExpectCellRows(screen, 31, 7, kHelpGlyphs, kHelpAttrs, kLegend);
  ExpectBlank(screen, 31, 20, 2, 0x07);
  testing::ExpectColourText(screen, 33, 20, kContinuePromptText);
  // Outside the text area every cell is the frame's.
  TestHost frame;
  // Drawn on a host of its own, so the reference cannot be touched by what ShowHelp did.
  DrawIntroFrame(frame);
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      // The 44 columns by 14 rows already checked above; here the help differs from the frame on
      // purpose.
      if (row >= 7 && row <= 20 && column >= 31 && column <= 74) continue;
      ASSERT_EQ(screen.At(column, row), frame.screen().At(column, row))
          << "column " << column << ", row " << row;
    }
}

TEST(ShowHelpTest, ShowsTheTextPublishesAndWaitsForEnter) {
  TestHost host;
  DrawIntroFrame(host);
  // Leaves 24 characters in columns 31 to 54 of row 12, where the help has a text line of its own.
  // The tables give all 44 columns, so a remnant between or behind the words would fail.
  host.GotoXY(31, 12);
  host.PutString("what the menu left there");
  ActivityPublisher activity(host);
  // The second pass starts on the finished help screen, without a new frame, and must give the
  // same picture again.
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    // The "x" must be swallowed without ending the wait; ScriptDone then shows that the Enter
    // behind it was taken too.
    host.Type("x\r");
    ShowHelp(host, activity);
    EXPECT_TRUE(host.ScriptDone());
    ExpectHelpScreen(host.screen());
    // The log is never emptied between passes, so it holds one line after the first and two after
    // the second.
    EXPECT_EQ(host.log, std::vector<std::string>(static_cast<std::size_t>(time),
                                                 "Grimbo 3.1 : User viewed help"));
    EXPECT_EQ(testing::SlotOf(host, 1), testing::SlotText("Grimbo : Viewing help"));
    // The explicit length of 22, 21 characters and the NUL, is needed because a plain C string
    // would stop before the NUL. The same content after pass two shows that the file is replaced
    // and not appended to.
    EXPECT_EQ(host.ReadFile("USERDOES.1"), std::string("Grimbo : Viewing help\0", 22));
  }
}

}  // namespace
}  // namespace grimbo
