// The diff: cell by cell against what the terminal was last sent, with the
// cheapest cursor move and only the SGR parameters that change.
#include "node/renderer.h"

#include <algorithm>
#include <array>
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

/// Raw CP437 bytes that some terminal obeys, and the glyph drawn in their
/// place: C0 controls that a terminal acts on (ENQ answers back, SO and SI
/// switch the character set, CAN and SUB end a sequence, XON and XOFF stop
/// the line), DEL, and 0x80-0x9F, which a terminal in an 8-bit mode reads as
/// C1 controls (0x9B is CSI). The stand-ins are printable ASCII or bytes from
/// 0xA0 to 0xFE, which no terminal obeys. README.md shows the table.
struct LookAlike {
  std::uint8_t byte;
  std::uint8_t drawn;
};
// clang-format off
constexpr LookAlike kLookAlikes[] = {
    {0x00, ' '},  {0x05, '*'},  {0x07, 0xF9}, {0x08, 0xDB}, {0x09, 'o'},  {0x0A, 0xDB},
    {0x0B, 0xE5}, {0x0C, '+'},  {0x0D, 0xF5}, {0x0E, 0xF5}, {0x0F, 0xF8}, {0x11, '<'},
    {0x13, '!'},  {0x18, '^'},  {0x1A, '>'},  {0x1B, '<'},  {0x7F, '^'},
    {0x80, 'C'},  {0x81, 0xA3}, {0x82, 'e'},  {0x83, 0xA0}, {0x84, 0xA0}, {0x85, 0xA0},
    {0x86, 0xA0}, {0x87, 'c'},  {0x88, 'e'},  {0x89, 'e'},  {0x8A, 'e'},  {0x8B, 0xA1},
    {0x8C, 0xA1}, {0x8D, 0xA1}, {0x8E, 'A'},  {0x8F, 'A'},  {0x90, 'E'},  {0x91, 'a'},
    {0x92, 'A'},  {0x93, 0xA2}, {0x94, 0xA2}, {0x95, 0xA2}, {0x96, 0xA3}, {0x97, 0xA3},
    {0x98, 'y'},  {0x99, 'O'},  {0x9A, 'U'},  {0x9B, 'c'},  {0x9C, 'L'},  {0x9D, 'Y'},
    {0x9E, 'P'},  {0x9F, 'f'},
};
// clang-format on

constexpr std::array<std::uint8_t, 256> SafeTable() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  for (const LookAlike& l : kLookAlikes) table[l.byte] = l.drawn;
  return table;
}
constexpr std::array<std::uint8_t, 256> kSafeCp437 = SafeTable();

/// The same for a CP437 terminal: 0x80-0x9F are its letters.
constexpr std::array<std::uint8_t, 256> BbsTable() {
  std::array<std::uint8_t, 256> table = SafeTable();
  for (int b = 0x80; b <= 0x9F; ++b)
    table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  return table;
}
constexpr std::array<std::uint8_t, 256> kBbsCp437 = BbsTable();

constexpr bool Obeyed(std::uint8_t b) {
  for (const LookAlike& l : kLookAlikes)
    if (l.byte == b) return true;
  return false;
}
// A stand-in is never itself a byte that is replaced, nor 0xFF (telnet's IAC).
constexpr bool StandInsAreSafe() {
  for (const LookAlike& l : kLookAlikes)
    if (Obeyed(l.drawn) || l.drawn == 0xFF || l.drawn < 0x20) return false;
  return true;
}
static_assert(StandInsAreSafe());

}  // namespace

void AppendGlyph(std::string& out, std::uint8_t ch, Charset charset) {
  if (charset == Charset::kCp437) {
    out += static_cast<char>(kSafeCp437[ch]);
    return;
  }
  if (charset == Charset::kCp437Bbs) {
    out += static_cast<char>(kBbsCp437[ch]);
    return;
  }
  const char byte = static_cast<char>(ch);
  out += Cp437ToUtf8(std::string_view(&byte, 1));
}

std::string Glyphs(std::string_view cp437, Charset charset) {
  std::string out;
  for (char c : cp437) AppendGlyph(out, static_cast<std::uint8_t>(c), charset);
  return out;
}

void Renderer::Glyph(std::string& out, std::uint8_t ch) const {
  AppendGlyph(out, ch, options_.charset);
}

void AppendSgr(std::string& out, int had_attr, std::uint8_t attr, const RenderOptions& options) {
  const Pen want = PenOf(attr, options);
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    Number(params, n);
  };
  const Pen had = had_attr < 0 ? Pen{} : PenOf(static_cast<std::uint8_t>(had_attr), options);
  // SGR 0 is the one way ANSI.SYS knows to turn bold or blink off.
  const bool reset = had_attr < 0 || (had.bold && !want.bold) || (had.blink && !want.blink);
  if (reset) add(0);
  if (want.bold && (reset || !had.bold)) add(1);
  if (want.blink && (reset || !had.blink)) add(5);
  if (reset || want.fg != had.fg) add(want.fg);
  if (reset || want.bg != had.bg) add(want.bg);
  out += "\x1b[" + params + "m";
}

void Renderer::SetAttr(std::string& out, std::uint8_t attr) {
  if (attr_ == attr) return;
  AppendSgr(out, attr_, attr, options_);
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
  if (RawCp437(options_.charset) && options_.ice) out += "\x1b[?33h";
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
  if (RawCp437(options_.charset) && options_.ice) out += "\x1b[?33l";
  out += "\x1b[25H\r\n";
  return out;
}

}  // namespace grimbo
