// The intro frame cell by cell: the banner, the twenty frame lines on rows 4
// to 23, the doll's colours under the pin marks, and ClearTextArea.
#include "curse/intro_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/screen_texts.h"
#include "host/cp437.h"
#include "tests/support/screen_expect.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::ExpectBlank;
using testing::ExpectColourText;
using testing::ExpectPlain;
using testing::TestHost;

// The frame as it must stand on rows 4 to 23.
constexpr std::string_view kExpectedFrame[] = {
    "@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄  @X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄"_cp437,
    "@X0F█@X7F▓▓▒▒░░@X07█████████@X78░░▒▒▓▓@X08█  @X0F█@X7F▓▓▒▒░░@X07████████████████████████████████████████@X78░░▒▒▓▓@X08█"_cp437,
    "@X0F█@X7F▒▒@X08█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@X0F█@X78▒▒@X08█  @X0F█@X7F▒▒@X08█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@X0F█@X78▒▒@X08█"_cp437,
    "@X0F█@X7F░░@X08█      @X0E▄▄▄      @X0F█@X78░░@X08█  @X0F█@X7F░░@X08█                                              @X0F█@X78░░@X08█"_cp437,
    "@X0F█@X07██@X08█     @X6E▀@X60.@X06█@X60.@X6E▀@X06     @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█     @X06▀@X60 - @X06▀     @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█   @X04▄▄█████▄▄   @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█  @X04█████@XCF @X04█████  @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█  @X04█▌███████▐@XCF @X0F  █@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█  @X04█▌███████▐█  @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█  @X04█▌@X01▐█████▌@X04▐█  @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█  @X06▀ @X01███ ███ @X06▀  @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█    @X01███ ███    @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█    @X01███ ███    @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█    @X01███ ███    @X0F█@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X07██@X08█   @X40▀@X4F▀▀▀@X0F @X4F▀▀▀@X40▀@X0F   █@X07██@X08█  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "@X0F█@X78░░@X08█               @X0F█@X7F░░@X08█  @X0F█@X78░░@X08█                                              @X0F█@X7F░░@X08█"_cp437,
    "@X0F█@X78▒▒@X08█@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█@X7F▒▒@X08█  @X0F█@X78▒▒@X08█@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█@X7F▒▒@X08█"_cp437,
    "@X0F█@X78▓▓▒▒░░@X07█████████@X7F░░▒▒▓▓@X08█  @X0F█@X78▓▓▒▒░░            @X7E\x1e@X78/@X7E8 @X70Up  @X7E\x1f@X78/@X7E2 @X70Down            @X7F░░▒▒▓▓@X08█"_cp437,
    "@X0F▀@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀  @X0F▀@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437,
};

TEST(IntroFrameTest, DrawsTheBannerAndTheFrameLines) {
  TestHost host;
  host.Printf("leftovers");
  DrawIntroFrame(host);
  ExpectColourText(host.screen(), 1, 1, kBannerRule);
  ExpectColourText(host.screen(), 1, 2, kBannerLogo, 0x08);  // the rule's last colour
  ExpectColourText(host.screen(), 1, 3, kBannerRule);
  for (int row = 4; row <= 23; ++row) {
    SCOPED_TRACE(row);
    ExpectColourText(host.screen(), 1, row, kExpectedFrame[row - 4]);
    ExpectBlank(host.screen(), 80, row, 1, 0x07);
  }
  EXPECT_EQ(host.screen().row(), 24);
  EXPECT_EQ(host.screen().column(), 1);
}

TEST(IntroFrameTest, TheRightBoxIsBlankAndTheHintStandsOnGrey) {
  TestHost host;
  DrawIntroFrame(host);
  for (int row = 7; row <= 20; ++row) ExpectBlank(host.screen(), 30, row, 46, 0x08);
  const Cell up = host.screen().At(45, 22);
  const Cell down = host.screen().At(53, 22);
  EXPECT_EQ(up.ch, 0x1E);
  EXPECT_EQ(down.ch, 0x1F);
  EXPECT_EQ(host.screen().Text(22, 45, 16), "\x1e/8 Up  \x1f/2 Down");
  for (int column = 45; column <= 60; ++column) EXPECT_EQ(host.screen().At(column, 22).attr >> 4, 7);
}

// A pin mark's background repeats the doll's colour in that cell; the Arm
// cell is a blank the frame holds in 0xCF.
TEST(IntroFrameTest, PinMarksSitOnTheDollsColours) {
  TestHost host;
  DrawIntroFrame(host);
  for (const PinMark& mark : kPinMarks) {
    SCOPED_TRACE(mark.row);
    const Cell cell = host.screen().At(mark.column, mark.row);
    const int doll = cell.ch == ' ' ? (cell.attr >> 4) & 7 : cell.attr & 7;
    EXPECT_EQ(doll, (mark.attr >> 4) & 7);
  }
  EXPECT_EQ(host.screen().At(17, 12), (Cell{' ', 0xCF}));
  EXPECT_EQ(host.screen().At(12, 11), (Cell{' ', 0xCF}));
}

TEST(ClearTextAreaTest, BlanksRowsNineToTwentyOfTheTextAreaOnly) {
  TestHost host;
  host.SetColour(0x4E);
  const std::string ink(48, 'x');
  for (int row = 6; row <= 21; ++row) {
    host.GotoXY(29, row);
    host.PutString(ink);
  }
  ClearTextArea(host);
  for (int row = 6; row <= 21; ++row) {
    SCOPED_TRACE(row);
    const bool cleared = row >= 9 && row <= 20;
    ExpectPlain(host.screen(), 29, row, "xx", 0x4E);
    if (cleared) ExpectBlank(host.screen(), 31, row, 44, 0x07);
    else ExpectPlain(host.screen(), 31, row, ink.substr(0, 44), 0x4E);
    ExpectPlain(host.screen(), 75, row, "xx", 0x4E);
  }
  EXPECT_EQ(host.screen().colour(), 0x07);
}

}  // namespace
}  // namespace grimbo
