// The host's control-byte rules and the shared output paths.
#include "host/screen_model.h"

#include <gtest/gtest.h>

#include "host/cp437.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

// Drives the screen model directly, then through a host with scripted keys, and reads the cells
// back; the last test turns glyphs into bytes. Positions start at 1: At takes column then row,
// while Text takes row, column and length. Within a test the cursor, colour and cells carry over,
// so an expectation depends on the writes before it.
TEST(ScreenModelTest, ControlBytes) {
  ScreenModel s;
  s.SetColour(0x1E);
  s.Write(
      "ab\x07\x06"
      "c");  // 0x07 and 0x06 take no cell
  EXPECT_EQ(s.Text(1, 1, 4), "abc ");
  EXPECT_EQ(s.column(), 4);
  s.Write("\x1b\x1e\x01");  // other low bytes are glyphs
  EXPECT_EQ(s.At(4, 1).ch, 0x1B);
  EXPECT_EQ(s.At(5, 1).ch, 0x1E);
  EXPECT_EQ(s.At(6, 1).attr, 0x1E);
  s.Write("\nx");
  EXPECT_EQ(s.At(1, 2).ch, 'x');
  s.Write("\ry");
  EXPECT_EQ(s.At(1, 2).ch, 'y');
  s.Write("\f");
  EXPECT_EQ(s.At(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.colour(), 0x1E);  // clearing keeps the colour in force
}

TEST(ScreenModelTest, WrapsAndScrollsAtTheEdges) {
  ScreenModel s;
  s.GotoXY(80, 1);
  s.Write("ab");
  EXPECT_EQ(s.At(80, 1).ch, 'a');
  EXPECT_EQ(s.At(1, 2).ch, 'b');
  s.GotoXY(1, 25);
  s.Write("last\n");
  EXPECT_EQ(s.Text(24, 1, 4), "last");
  EXPECT_EQ(s.row(), 25);
  s.GotoXY(0, 99);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 25);
}

TEST(ScreenHostTest, PrintfFormatsAndTabWaitsForEnter) {
  testing::TestHost host;
  // The tab swallows the a and b up to the Enter without drawing them, so the exclamation mark
  // lands in column 5 and the cursor stops in column 6.
  host.Type("ab\r");
  host.Printf("%s %d%%\t!", "x", 5);
  EXPECT_EQ(host.screen().Text(1, 1, 6), "x 5%! ");
  EXPECT_TRUE(host.ScriptDone());
  host.Printf("%s", std::string(300, 'z').c_str());  // longer than the small buffer
  EXPECT_EQ(host.screen().At(65, 4).ch, 'z');        // 75 + 80 + 80 + 65
  EXPECT_EQ(host.screen().At(66, 4).ch, ' ');
}

TEST(ScreenHostTest, InputLineEditsAndStopsAtTheMaximum) {
  testing::TestHost host;
  // The backspace removes the first o, and a size of 26 leaves room for 25 characters, so the
  // trailing ame is dropped.
  host.Type("Jo\bohn Q. Public-Withalongname\r");
  EXPECT_EQ(host.InputLine(26, 0), std::string("John Q. Public-Withalongn"));
  host.Type("n");
  EXPECT_FALSE(host.AskYesNo(true));
  host.Type("\r");
  EXPECT_TRUE(host.AskYesNo(true));
}

TEST(Cp437Test, GlyphsBecomeTheirBytes) {
  constexpr auto text = "·─█▓■∙\x1e"_cp437;
  EXPECT_EQ(text.view(), "\xFA\xC4\xDB\xB2\xFE\xF9\x1E");
}

}  // namespace
}  // namespace grimbo
