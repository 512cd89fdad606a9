// The diff: cell by cell against what the terminal was last sent, with the
// cheapest cursor move and only the SGR parameters that change.
#include "node/renderer.h"

#include <algorithm>
#include <string_view>

#include "host/cp437.h"

namespace grimbo {
namespace {

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kRows = ScreenModel::kRows;
constexpr Cell kBlank{' ', 0x07};

int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
bool Drawn(int column, int row) { return column != kColumns || row != kRows; }

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI order of SGR 30-37.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// What the terminal is told for one attribute.
struct Pen {
  bool bold = false;   // SGR 1: bright foreground on BBS terminals
  bool blink = false;  // SGR 5
  int fg = 37;         // SGR 30-37, 90-97
  int bg = 40;         // SGR 40-47, 100-107
};

Pen PenOf(std::uint8_t attr, const RenderOptions& options) {
  const int fg = attr & 0x07;
  const bool bright_fg = (attr & 0x08) != 0;
  const int bg = (attr >> 4) & 0x07;
  const bool high = (attr & 0x80) != 0;
  Pen pen;
  if (options.charset == Charset::kUtf8) {
    pen.fg = (bright_fg ? 90 : 30) + kPcToAnsi[fg];
    pen.bg = (high && options.ice ? 100 : 40) + kPcToAnsi[bg];
    pen.blink = high && !options.ice;
  } else {
    // BBS terminals know ANSI.SYS's set: bold for bright, blink for bit 7,
    // which a terminal in iCE mode (CSI ?33h) shows as a bright background.
    pen.bold = bright_fg;
    pen.fg = 30 + kPcToAnsi[fg];
    pen.bg = 40 + kPcToAnsi[bg];
    pen.blink = high;
  }
  return pen;
}

void Number(std::string& out, int n) { out += std::to_string(n); }

/// CP437 bytes a terminal obeys, drawn as look-alikes in raw CP437.
std::uint8_t SafeCp437(std::uint8_t ch) {
  switch (ch) {
    case 0x00: return ' ';
    case 0x07: return 0xF9;  // • as ∙
    case 0x08: return 0xDB;  // ◘ as █
    case 0x09: return 'o';   // ○
    case 0x0A: return 0xDB;  // ◙ as █
    case 0x0C: return '+';   // ♀
    case 0x0D: return 0x0E;  // ♪ as ♫
    case 0x1B: return '<';   // ←
    case 0x7F: return '^';   // ⌂
    default: return ch;
  }
}

}  // namespace

void Renderer::Glyph(std::string& out, std::uint8_t ch) const {
  if (options_.charset == Charset::kCp437) {
    out += static_cast<char>(SafeCp437(ch));
    return;
  }
  const char byte = static_cast<char>(ch);
  out += Cp437ToUtf8(std::string_view(&byte, 1));
}

void Renderer::SetAttr(std::string& out, std::uint8_t attr) {
  if (attr_ == attr) return;
  const Pen want = PenOf(attr, options_);
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    Number(params, n);
  };
  const Pen had = attr_ < 0 ? Pen{} : PenOf(static_cast<std::uint8_t>(attr_), options_);
  // SGR 0 is the one way ANSI.SYS knows to turn bold or blink off.
  const bool reset = attr_ < 0 || (had.bold && !want.bold) || (had.blink && !want.blink);
  if (reset) add(0);
  if (want.bold && (reset || !had.bold)) add(1);
  if (want.blink && (reset || !had.blink)) add(5);
  if (reset || want.fg != had.fg) add(want.fg);
  if (reset || want.bg != had.bg) add(want.bg);
  out += "\x1b[" + params + "m";
  attr_ = attr;
}

void Renderer::MoveTo(std::string& out, const ScreenModel& screen, int column, int row) {
  if (column_ == column && row_ == row) return;
  if (row_ == row && column_ > 0 && column > column_) {
    // CUF, or the unchanged cells between again when that is shorter.
    std::string cuf = "\x1b[";
    if (column - column_ > 1) Number(cuf, column - column_);
    cuf += 'C';
    std::string again;
    bool same_pen = true;
    for (int c = column_; c < column && same_pen && again.size() < cuf.size(); ++c) {
      const Cell& cell = screen.At(c, row);
      same_pen = cell.attr == attr_;
      Glyph(again, cell.ch);
    }
    out += same_pen && again.size() < cuf.size() ? again : cuf;
  } else if (row_ == row && column == column_ - 1) {
    out += '\b';  // BS: one cell left, as a spinner redraws its cell
  } else if (column == 1 && row == row_) {
    out += '\r';
  } else if (column == 1 && row_ > 0 && row == row_ + 1) {
    out += "\r\n";  // row_ < kRows here, so LF never scrolls
  } else {
    out += "\x1b[";  // CUP
    if (row != 1 || column != 1) Number(out, row);
    if (column != 1) {
      out += ';';
      Number(out, column);
    }
    out += 'H';
  }
  column_ = column;
  row_ = row;
}

void Renderer::Start(std::string& out, const ScreenModel& /*screen*/) {
  if (options_.charset == Charset::kCp437 && options_.ice) out += "\x1b[?33h";
  attr_ = -1;
  SetAttr(out, kBlank.attr);
  out += "\x1b[2J";  // ED 2, in the attribute just set
  shown_.fill(kBlank);
  known_ = true;
  column_ = 0;
  row_ = 0;
}

std::string Renderer::Render(const ScreenModel& screen) {
  std::string out;
  if (known_) {
    // A frame that is mostly new is cheaper from a cleared terminal.
    int changed = 0;
    int inked = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) {
        if (!Drawn(c, r)) continue;
        const Cell& cell = screen.At(c, r);
        changed += cell != shown_[static_cast<std::size_t>(Index(c, r))];
        inked += cell != kBlank;
      }
    if (changed > inked + 16) known_ = false;
  }
  if (!known_) Start(out, screen);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      Cell& shown = shown_[static_cast<std::size_t>(Index(c, r))];
      const Cell& cell = screen.At(c, r);
      if (cell == shown || !Drawn(c, r)) continue;
      MoveTo(out, screen, c, r);
      SetAttr(out, cell.attr);
      Glyph(out, cell.ch);
      shown = cell;
      if (c < kColumns) {
        column_ = c + 1;
      } else {
        column_ = row_ = 0;  // terminals differ on the wrap at the margin
      }
    }
  }
  MoveTo(out, screen, screen.column(), screen.row());
  return out;
}

std::string Renderer::Restore() const {
  std::string out = "\x1b[0m";
  if (options_.charset == Charset::kCp437 && options_.ice) out += "\x1b[?33l";
  out += "\x1b[25H\r\n";
  return out;
}

}  // namespace grimbo
