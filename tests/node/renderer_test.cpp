// The renderer: every frame replayed on a terminal equals the screen model,
// an unchanged frame costs nothing, a changed cell costs a move, a colour
// and its glyph, and no byte of text is ever obeyed as a control.
#include "node/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/cp437.h"
#include "tests/support/vterm_screen.h"

namespace grimbo {
namespace {

using testing::VtermScreen;

// Drives Renderer from a ScreenModel and checks the bytes it returns, either against exact strings
// or by feeding them to a VtermScreen that plays the terminal. A Renderer remembers what it has
// sent, so many tests render once for a baseline, change the model and look at the second result
// alone. In a replay, a frame rendered but not fed would leave the terminal behind. Model
// coordinates are 1-based with the column first, while cursor sequences put the row first.
std::string Utf8(char32_t code) { return testing::Utf8Of(code); }

/// Every ESC the renderer sends must open a CSI sequence it wrote itself.
void ExpectEscOnlyInSequences(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\x1b') {
      EXPECT_EQ(out.substr(i + 1, 1), "[") << "ESC at byte " << i;
    }
}

void ExpectSameScreen(const ScreenModel& model, const VtermScreen& term, bool check_glyphs) {
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c) {
      // What lies in the last column of the last row is left unchecked, so a difference there goes
      // unnoticed by the replay.
      if (r == ScreenModel::kRows && c == ScreenModel::kColumns) continue;
      const Cell& want = model.At(c, r);
      const testing::TermCell got = term.At(c, r);
      ASSERT_EQ(int(got.attr), int(want.attr)) << "attribute at " << c << "," << r;
      if (check_glyphs) {
        ASSERT_EQ(got.code, kCp437ToUnicode[want.ch]) << "glyph at " << c << "," << r;
      }
    }
  EXPECT_EQ(term.cursor_column(), model.column());
  EXPECT_EQ(term.cursor_row(), model.row());
}

// The utf8 flag has three uses in the replay: it sets how the terminal decodes bytes, which bytes
// are put in the model, and whether glyphs are compared. It has to agree with the charset in
// options.
struct ReplayCase {
  const char* name;
  RenderOptions options;
  bool utf8;
};

class RendererReplay : public ::testing::TestWithParam<ReplayCase> {};

// Seeded random frames: text anywhere in any colour, clears, scrolls.
TEST_P(RendererReplay, EveryFrameReplayedEqualsTheModel) {
  const ReplayCase& param = GetParam();
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    // All three live through the 150 steps of a seed, as each frame is only the difference from
    // the one before; starting any of them afresh would break the chain.
    ScreenModel model;
    Renderer renderer(param.options);
    VtermScreen term(param.utf8);
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      switch (pick(0, 9)) {
        case 0: model.Put(0x0C); break;
        case 1: model.Put('\n'); break;
        default:
          model.GotoXY(pick(1, 80), pick(1, 25));
          model.SetColour(static_cast<std::uint8_t>(pick(0, 255)));
          for (int n = pick(1, 40); n > 0; --n)
            model.Put(static_cast<std::uint8_t>(param.utf8 ? pick(0, 255) : pick(0x20, 0x7E)));
      }
      const std::string out = renderer.Render(model);
      term.Feed(out);
      // A fatal failure in the helper returns from the helper alone; the macro makes it end the
      // test at the first bad frame.
      ASSERT_NO_FATAL_FAILURE(ExpectSameScreen(model, term, param.utf8));
      ASSERT_EQ(renderer.Render(model), "") << "an unchanged frame sends nothing";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, RendererReplay,
                         ::testing::Values(ReplayCase{"Utf8", {Charset::kUtf8, false}, true},
                                           ReplayCase{"Utf8Ice", {Charset::kUtf8, true}, true},
                                           ReplayCase{"Cp437", {Charset::kCp437, false}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CellCase {
  const char* name;
  RenderOptions options;
  std::uint8_t attr;
  std::uint8_t ch;
  std::string bytes;  ///< all the renderer may send for the one cell at (10,5)
};

// The expected colours follow from the attribute byte. 0x1E is bright yellow (E) on blue (1):
// 93;44 for UTF-8, but 1;33;44 for the CP437 charsets, where bold makes the colour bright. The top
// bit of 0x8C is sent as 5 for blink; with ice colours it becomes the background 100 on UTF-8, yet
// stays 5 on CP437. Cases in 0x07 expect no colour sequence.
TEST(Renderer, OneChangedCellSendsItsMoveColourAndGlyph) {
  // clang-format off
  const CellCase cases[] = {
      {"plain", {Charset::kUtf8, false}, 0x07, 'X', "\x1b[5;10HX"},
      {"bright on blue", {Charset::kUtf8, false}, 0x1E, 'X', "\x1b[5;10H\x1b[93;44mX"},
      {"bright on blue, BBS", {Charset::kCp437, false}, 0x1E, 'X', "\x1b[5;10H\x1b[1;33;44mX"},
      {"blink", {Charset::kUtf8, false}, 0x8C, 'X', "\x1b[5;10H\x1b[5;91mX"},
      {"ice", {Charset::kUtf8, true}, 0x8C, 'X', "\x1b[5;10H\x1b[91;100mX"},
      {"blink, BBS", {Charset::kCp437, false}, 0x8C, 'X', "\x1b[5;10H\x1b[1;5;31mX"},
      {"ice, BBS", {Charset::kCp437, true}, 0x8C, 'X', "\x1b[5;10H\x1b[1;5;31mX"},
      {"block", {Charset::kUtf8, false}, 0x07, 0xDB, "\x1b[5;10H" + Utf8(U'█')},
      {"block, BBS", {Charset::kCp437, false}, 0x07, 0xDB, "\x1b[5;10H\xDB"},
      {"up triangle", {Charset::kUtf8, false}, 0x07, 0x1E, "\x1b[5;10H" + Utf8(U'▲')},
      {"down triangle, BBS", {Charset::kCp437, false}, 0x07, 0x1F, "\x1b[5;10H\x1F"},
      {"ESC", {Charset::kUtf8, false}, 0x07, 0x1B, "\x1b[5;10H" + Utf8(U'←')},
      {"ESC, BBS", {Charset::kCp437, false}, 0x07, 0x1B, "\x1b[5;10H<"},
      {"NUL", {Charset::kUtf8, false}, 0x07, 0x00, "\x1b[5;10H "},
      // 0x80-0x9F: letters to a terminal that named itself CP437, look-alikes
      // to one that named nothing.
      {"u umlaut", {Charset::kUtf8, false}, 0x07, 0x81, "\x1b[5;10H" + Utf8(U'ü')},
      {"u umlaut, named CP437", {Charset::kCp437Bbs, false}, 0x07, 0x81, "\x1b[5;10H\x81"},
      {"u umlaut, nameless", {Charset::kCp437, false}, 0x07, 0x81, "\x1b[5;10H\xA3"},
      {"CSI, named CP437", {Charset::kCp437Bbs, false}, 0x07, 0x9B, "\x1b[5;10H\x9B"},
      {"ESC, named CP437", {Charset::kCp437Bbs, false}, 0x07, 0x1B, "\x1b[5;10H<"},
      {"bright on blue, named CP437", {Charset::kCp437Bbs, false}, 0x1E, 'X',
       "\x1b[5;10H\x1b[1;33;44mX"},
  };
  // clang-format on
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel model;
    Renderer renderer(c.options);
    // The baseline frame is thrown away, along with what is sent at the start, such as the mode
    // switch for ice colours on CP437; the next result then holds the one changed cell alone.
    renderer.Render(model);
    model.GotoXY(10, 5);
    model.SetColour(c.attr);
    model.Put(c.ch);
    EXPECT_EQ(renderer.Render(model), c.bytes);
  }
}

TEST(Renderer, RawCp437SendsNoByteThatATerminalObeys) {
  // Bytes no terminal acts on: printable ASCII, 0xA0-0xFF, and the C0 codes
  // that terminals draw or ignore (the doll's key hint uses 0x1E and 0x1F).
  const auto harmless = [](std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b >= 0xA0 || b == 0x01 || b == 0x02 || b == 0x03 ||
           b == 0x04 || b == 0x06 || b == 0x10 || b == 0x12 || (b >= 0x14 && b <= 0x17) ||
           b == 0x19 || (b >= 0x1C && b <= 0x1F);
  };
  for (int ch = 0; ch < 256; ++ch) {
    if (ch == ' ') continue;  // a blank cell is no change
    SCOPED_TRACE(ch);
    ScreenModel model;
    Renderer renderer({Charset::kCp437, false});
    renderer.Render(model);
    model.GotoXY(10, 5);
    // PutGlyph stores the byte as a glyph, where Put would act on some values: 0x0C clears the
    // model.
    model.PutGlyph(static_cast<std::uint8_t>(ch));
    const std::string bytes = renderer.Render(model);
    ASSERT_EQ(bytes.substr(0, 7), "\x1b[5;10H");
    ASSERT_EQ(bytes.size(), 8u) << "one byte for the cell";
    const auto drawn = static_cast<std::uint8_t>(bytes[7]);
    EXPECT_TRUE(harmless(drawn)) << "drawn as " << int{drawn};
    // Both directions matter: a harmless byte must come through unchanged, and any other must be
    // replaced by a harmless one, as ESC is by '<'.
    if (harmless(static_cast<std::uint8_t>(ch))) {
      EXPECT_EQ(drawn, ch) << "kept as it is";
    }
  }
}

TEST(Renderer, ANameWithAC1CsiLeavesAnEightBitTerminalsScreen) {
  // A curser named "\x9b" "2J" in a notice: an 8-bit terminal reads 0x9B as CSI.
  ScreenModel model;
  model.GotoXY(1, 1);
  model.Write("Grimbo");
  model.GotoXY(27, 8);
  // The literal is split after \x9b because a hex escape takes in all hex digits that follow, and
  // the 2 would become part of it.
  for (const char c : std::string("\x9b"
                                  "2J\x1b[H\x0eX\x05"))
    model.PutGlyph(static_cast<std::uint8_t>(c));
  Renderer renderer({Charset::kCp437, false});
  testing::VtermScreen term(false);
  term.Feed(renderer.Render(model));
  // Had 0x9B been obeyed, the 2J behind it would have cleared the screen and this name with it.
  EXPECT_EQ(term.RowText(1).substr(0, 6), "Grimbo") << term.Text();
  // Each byte its own cell; the SO's stand-in (column 33) is a byte from 0xA0
  // up, which this terminal draws in a glyph of its own, and what follows it
  // is still in the first character set.
  const std::u32string shown = U"c2J<[H?X*";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == U'?') continue;
    EXPECT_EQ(term.At(27 + static_cast<int>(i), 8).code, shown[i]) << "column " << 27 + i << "\n"
                                                                   << term.Text();
  }
}

TEST(Renderer, IceOnBbsTerminalsSwitchesTheModeOnAndOff) {
  Renderer renderer({Charset::kCp437, true});
  ScreenModel model;
  EXPECT_EQ(renderer.Render(model).substr(0, 6), "\x1b[?33h");
  // Restore has to undo the mode, or the terminal would keep it afterwards; a renderer without ice
  // colours must not touch it.
  EXPECT_NE(renderer.Restore().find("\x1b[?33l"), std::string::npos);
  EXPECT_EQ(Renderer({Charset::kCp437, false}).Restore().find("?33"), std::string::npos);
}

TEST(Renderer, TurningBlinkOffResetsTheAttribute) {
  ScreenModel model;
  Renderer renderer({Charset::kUtf8, false});
  model.SetColour(0x8C);
  model.Put('A');
  renderer.Render(model);
  model.SetColour(0x0C);
  model.Put('B');
  // The 0 that ends blinking drops the colours as well, so 91 and 40 are sent again although
  // neither changed. B follows A directly, hence no move.
  EXPECT_EQ(renderer.Render(model), "\x1b[0;91;40mB");
}

TEST(Renderer, ControlBytesInANameAreDrawnNotObeyed) {
  for (Charset charset : {Charset::kUtf8, Charset::kCp437}) {
    ScreenModel model;
    Renderer renderer({charset, false});
    model.GotoXY(1, 3);
    model.Write("Ann\x1b[2J\x08\x7F\x1b]0;x\x1b\\!");
    const std::string out = renderer.Render(model);
    // This check alone would let the name's own ESC [2J pass, so the exact drawn text is searched
    // for as well.
    ExpectEscOnlyInSequences(out);
    if (charset == Charset::kUtf8) {
      EXPECT_NE(out.find("Ann" + Utf8(U'←') + "[2J" + Utf8(U'◘') + Utf8(U'⌂') + Utf8(U'←') +
                         "]0;x" + Utf8(U'←') + "\\!"),
                std::string::npos);
    } else {
      EXPECT_NE(out.find("Ann<[2J\xDB^<]0;x<\\!"), std::string::npos);
    }
    // The renderer may send a backspace as a cursor move, but this text runs forward in one go and
    // needs none, so one found here could only come from the name.
    EXPECT_EQ(out.find('\x08'), std::string::npos);
    EXPECT_EQ(out.find('\x7F'), std::string::npos);
  }
}

TEST(Renderer, ACursorMoveAloneSendsOnlyTheMove) {
  ScreenModel model;
  Renderer renderer({Charset::kUtf8, false});
  renderer.Render(model);
  model.GotoXY(33, 20);
  EXPECT_EQ(renderer.Render(model), "\x1b[20;33H");
  EXPECT_EQ(renderer.Render(model), "");
}

TEST(Renderer, ASpinnerCostsTwoBytesAFrame) {
  ScreenModel model;
  Renderer renderer({Charset::kUtf8, false});
  model.GotoXY(40, 12);
  model.Put('|');
  renderer.Render(model);
  for (char c : std::string("/-\\|")) {
    model.GotoXY(40, 12);
    model.Put(static_cast<std::uint8_t>(c));
    // The cursor stands in column 41 after a glyph in column 40, so one backspace replaces the
    // 8-byte move to row 12, column 40. Neighbouring spinner characters differ; an equal one would
    // send nothing.
    EXPECT_EQ(renderer.Render(model), std::string("\b") + c);
  }
}

TEST(Renderer, ANewScreenOverAFullOneStartsFromACleared) {
  ScreenModel model;
  Renderer renderer({Charset::kUtf8, false});
  model.SetColour(0x1F);
  for (int i = 0; i < 79 * 23; ++i) model.Put('#');
  renderer.Render(model);
  model.Put(0x0C);
  model.Write("Hi");
  const std::string out = renderer.Render(model);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(out.size(), 40u);
}

}  // namespace
}  // namespace grimbo
