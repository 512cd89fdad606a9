// The intro frame cell by cell as a caller sees it: the banner, the twenty
// rows of the doll's box and the text box, the doll's colours under the pin
// marks, and ClearTextArea.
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

using testing::AttrLetter;
using testing::ExpectBlank;
using testing::ExpectCellRows;
using testing::ExpectColourText;
using testing::ExpectPlain;
using testing::TestHost;

// Rows 4 to 23, columns 1 to 79, as a caller sees them: the doll's box and
// the empty text box with the key hint (0x1E and 0x1F are the triangles),
// and under each row of glyphs the attribute of each cell.
// clang-format off
constexpr std::string_view kFrameGlyphs[] = {
    "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄"_cp437,
    "█▓▓▒▒░░█████████░░▒▒▓▓█  █▓▓▒▒░░████████████████████████████████████████░░▒▒▓▓█"_cp437,
    "█▒▒█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█▒▒█  █▒▒█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█▒▒█"_cp437,
    "█░░█      ▄▄▄      █░░█  █░░█                                              █░░█"_cp437,
    "████     ▀.█.▀     ████  ████                                              ████"_cp437,
    "████     ▀ - ▀     ████  ████                                              ████"_cp437,
    "████   ▄▄█████▄▄   ████  ████                                              ████"_cp437,
    "████  █████ █████  ████  ████                                              ████"_cp437,
    "████  █▌███████▐   ████  ████                                              ████"_cp437,
    "████  █▌███████▐█  ████  ████                                              ████"_cp437,
    "████  █▌▐█████▌▐█  ████  ████                                              ████"_cp437,
    "████  ▀ ███ ███ ▀  ████  ████                                              ████"_cp437,
    "████    ███ ███    ████  ████                                              ████"_cp437,
    "████    ███ ███    ████  ████                                              ████"_cp437,
    "████    ███ ███    ████  ████                                              ████"_cp437,
    "████   ▀▀▀▀ ▀▀▀▀   ████  ████                                              ████"_cp437,
    "█░░█               █░░█  █░░█                                              █░░█"_cp437,
    "█▒▒█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█▒▒█  █▒▒█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█▒▒█"_cp437,
    "█▓▓▒▒░░█████████░░▒▒▓▓█  █▓▓▒▒░░            \x1e/8 Up  \x1f/2 Down            ░░▒▒▓▓█"_cp437,
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437,
};
// clang-format on

// clang-format off
constexpr std::string_view kFrameAttrs[] = {
    "WWWWWWWWWWWWWWWWWWWWWWkkkWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWk",
    "WGGGGGGwwwwwwwwwggggggkkkWGGGGGGwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwggggggk",
    "WGGkkkkkkkkkkkkkkkkWggkkkWGGkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWggk",
    "WGGkkkkkkkYYYYYYYYYWggkkkWGGkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWggk",
    "WwwkkkkkkOonoOnnnnnWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkkkknooonnnnnnWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkkrrrrrrrrrrrrWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkrrrrrCrrrrrrrWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkrrrrrrrrrrCWWWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkrrrrrrrrrrrrrWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkrrbbbbbbbrrrrWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkknnbbbbbbbbnnnWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkkkbbbbbbbbbbbWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkkkbbbbbbbbbbbWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkkkbbbbbbbbbbbWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WwwkkkkRPPPWPPPRWWWWwwkkkWwwkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWwwk",
    "WggkkkkkkkkkkkkkkkkWGGkkkWggkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkWGGk",
    "WggkWWWWWWWWWWWWWWWWGGkkkWggkWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWGGk",
    "WggggggwwwwwwwwwGGGGGGkkkWggggggggggggggggggygyyhhhhygyyhhhhhhhhhhhhhhhhGGGGGGk",
    "WkkkkkkkkkkkkkkkkkkkkkkkkWkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};
// clang-format on

// clang-format off
constexpr AttrLetter kLegend[] = {
    {'w', 0x07}, {'W', 0x0F}, {'k', 0x08}, {'b', 0x01}, {'r', 0x04}, {'n', 0x06},
    {'Y', 0x0E}, {'G', 0x7F}, {'g', 0x78}, {'h', 0x70}, {'y', 0x7E}, {'R', 0x40},
    {'P', 0x4F}, {'o', 0x60}, {'O', 0x6E}, {'C', 0xCF},
};
// clang-format on

TEST(IntroFrameTest, DrawsTheBannerAndTheFrameLines) {
  TestHost host;
  // Moves the cursor away from the top left corner and puts text there, so the frame must find its
  // own starting place and cover what was on the screen.
  host.Printf("leftovers");
  DrawIntroFrame(host);
  ExpectColourText(host.screen(), 1, 1, kBannerRule);
  // The logo sets no colour before its first cells, so they take over what the rule above left
  // behind. Drawing the logo without that rule, or changing the rule's end, changes these cells.
  ExpectColourText(host.screen(), 1, 2, kBannerLogo, 0x08);  // the rule's last colour
  ExpectColourText(host.screen(), 1, 3, kBannerRule);
  ExpectCellRows(host.screen(), 1, 4, kFrameGlyphs, kFrameAttrs, kLegend);
  // The tables are 79 columns wide. Column 80 must stay a blank in the default colour, which shows
  // that no frame row reaches the edge of the screen.
  for (int row = 4; row <= 23; ++row) ExpectBlank(host.screen(), 80, row, 1, 0x07);
  // The cursor ends at the start of the line below the frame, whose last row is 23.
  EXPECT_EQ(host.screen().row(), 24);
  EXPECT_EQ(host.screen().column(), 1);
}

TEST(IntroFrameTest, TheRightBoxIsBlankAndTheHintStandsOnGrey) {
  TestHost host;
  DrawIntroFrame(host);
  // Columns 30 to 75: the 44 columns of the text area and one more on either side, up to the box's
  // inner edges.
  for (int row = 7; row <= 20; ++row) ExpectBlank(host.screen(), 30, row, 46, 0x08);
  // The hint starts at column 45. Its first half, triangle, "/8 Up" and two blanks, is 8 cells
  // long, so the second triangle stands at 53.
  const Cell up = host.screen().At(45, 22);
  const Cell down = host.screen().At(53, 22);
  EXPECT_EQ(up.ch, 0x1E);
  EXPECT_EQ(down.ch, 0x1F);
  EXPECT_EQ(host.screen().Text(22, 45, 16), "\x1e/8 Up  \x1f/2 Down");
  // The high four bits hold the background and the blink bit, so 7 means grey without blinking.
  // The low bits are left out because the hint changes its foreground: the tables have 0x7E, 0x70
  // and 0x78 here.
  for (int column = 45; column <= 60; ++column)
    EXPECT_EQ(host.screen().At(column, 22).attr >> 4, 7);
}

// A pin mark's background repeats the doll's colour in that cell; the Arm
// cell is a blank the frame holds in 0xCF.
TEST(IntroFrameTest, PinMarksSitOnTheDollsColours) {
  TestHost host;
  DrawIntroFrame(host);
  // Compares colours only, as the frame has no marks yet. If the doll is recoloured, kPinMarks
  // must follow, or a mark would stand in a patch of the wrong colour.
  for (const PinMark& mark : kPinMarks) {
    SCOPED_TRACE(mark.row);
    const Cell cell = host.screen().At(mark.column, mark.row);
    // A blank shows its background and a block its foreground, so the glyph decides which half of
    // the attribute is the doll's colour. The mask with 7 drops the blink or bright bit: 0xCF on a
    // blank gives 12, then 4, the red of the cells around it, while the foreground half would give
    // 7.
    const int doll = cell.ch == ' ' ? (cell.attr >> 4) & 7 : cell.attr & 7;
    EXPECT_EQ(doll, (mark.attr >> 4) & 7);
  }
  // Two gaps in the doll's red rows, given by column and row. They look the same as their
  // surroundings only through the background, so the exact attribute is pinned down here.
  EXPECT_EQ(host.screen().At(17, 12), (Cell{' ', 0xCF}));
  EXPECT_EQ(host.screen().At(12, 11), (Cell{' ', 0xCF}));
}

TEST(ClearTextAreaTest, BlanksRowsNineToTwentyOfTheTextAreaOnly) {
  TestHost host;
  // Any colour other than 0x07 would do: it tells cells left alone from cells that were cleared.
  host.SetColour(0x4E);
  // From column 29 the 48 characters reach column 76, two beyond the text area (31 to 74) on each
  // side. Rows 6 to 21 likewise go past the cleared rows above and below.
  const std::string ink(48, 'x');
  for (int row = 6; row <= 21; ++row) {
    host.GotoXY(29, row);
    host.PutString(ink);
  }
  ClearTextArea(host);
  for (int row = 6; row <= 21; ++row) {
    SCOPED_TRACE(row);
    // Rows 7 and 8 belong to the text box but keep their content, so a title on row 7 outlives the
    // clearing.
    const bool cleared = row >= 9 && row <= 20;
    // The two columns left of the area must keep their ink on every row, cleared or not; the check
    // of column 75 does the same for the right side.
    ExpectPlain(host.screen(), 29, row, "xx", 0x4E);
    if (cleared)
      ExpectBlank(host.screen(), 31, row, 44, 0x07);
    else
      ExpectPlain(host.screen(), 31, row, ink.substr(0, 44), 0x4E);
    ExpectPlain(host.screen(), 75, row, "xx", 0x4E);
  }
  // The colour set before the call is not restored: whatever is printed next without a colour of
  // its own comes out in 0x07.
  EXPECT_EQ(host.screen().colour(), 0x07);
}

}  // namespace
}  // namespace grimbo
