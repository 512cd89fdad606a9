// libvterm does the decoding; this turns its cells into PC attributes.
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include "host/cp437.h"

namespace grimbo::testing {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, brown, red, magenta, cyan, grey).
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// 0-15 as a PC colour nibble; default_value for the terminal's default.
std::uint8_t PcColour(const VTermColor& colour, std::uint8_t default_value, bool is_fg) {
  // This test comes first because a default colour in libvterm still carries an indexed or RGB
  // value, which would otherwise be converted.
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return default_value;
  // RGB colours and palette entries from 16 up have no PC nibble and are shown as the default.
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return default_value;
  const std::uint8_t idx = colour.indexed.idx;
  // Bit 3, the brightness, passes through and the low three bits are reordered: index 9, bright
  // red, becomes 8 | 4 = 12.
  return static_cast<std::uint8_t>((idx & 8) | kAnsiToPc[idx & 7]);
}

}  // namespace

std::uint8_t Cp437Of(char32_t code) {
  if (code == U' ') return 0x20;
  // The lowest byte with a matching glyph wins, and byte 0 is not tried.
  for (int b = 1; b < 256; ++b)
    if (kCp437ToUnicode[static_cast<std::size_t>(b)] == code) return static_cast<std::uint8_t>(b);
  return '?';
}

std::string Utf8Of(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+2588 takes this branch and becomes E2 96 88: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

VtermScreen::VtermScreen(bool utf8) : vt_(vterm_new(ScreenModel::kRows, ScreenModel::kColumns)) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  // The screen belongs to vt_ and goes with it in vterm_free, so the destructor frees just vt_.
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

// libvterm keeps its parser state between calls, so an escape sequence may be split over two
// feeds.
void VtermScreen::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

TermCell VtermScreen::At(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  TermCell out;
  // An empty cell holds 0 and reads as a space; combining characters after the first code point
  // are left out.
  out.code = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  std::uint8_t fg = PcColour(cell.fg, 0x07, true);
  std::uint8_t bg = PcColour(cell.bg, 0x00, false);
  if (cell.attrs.bold) fg |= 0x08;
  if (cell.attrs.blink) bg |= 0x08;
  // The swap comes after bold and blink, so brightness moves with its colour: bold red on blue is
  // 0x1C, and reversed 0xC1.
  if (cell.attrs.reverse) std::swap(fg, bg);
  out.attr = static_cast<std::uint8_t>((bg << 4) | fg);
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= ScreenModel::kColumns; ++c) out += Utf8Of(At(c, row).code);
  return out;
}

std::string VtermScreen::Text() const {
  std::string out;
  for (int r = 1; r <= ScreenModel::kRows; ++r) out += RowText(r) + "\n";
  return out;
}

// Rows are searched one at a time, so text that wraps onto the next row is not found. Blank cells
// count as spaces.
bool VtermScreen::Shows(std::string_view text) const {
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    if (RowText(r).find(text) != std::string::npos) return true;
  return false;
}

ScreenModel VtermScreen::Cp437Screen() const {
  ScreenModel model;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    model.GotoXY(1, r);
    for (int c = 1; c <= ScreenModel::kColumns; ++c) {
      // Leaving the loop here skips the last cell alone, as this is also the final row.
      if (r == ScreenModel::kRows && c == ScreenModel::kColumns) break;
      const TermCell cell = At(c, r);
      std::uint8_t byte = Cp437Of(cell.code);
      switch (byte) {
        case 0x06:
        case 0x07:
        case 0x09:
        case 0x0A:
        case 0x0C:
        // The replacement keeps the cell's colour, which is set from cell.attr below.
        case 0x0D: byte = '?'; break;
        default: break;
      }
      model.SetColour(cell.attr);
      model.Put(byte);
    }
  }
  // Drawing changes the model's colour and cursor, so both are set after the last cell.
  model.SetColour(0x07);
  model.GotoXY(cursor_column(), cursor_row());
  return model;
}

int VtermScreen::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0, the callers from 1.
  return pos.col + 1;
}

int VtermScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// Each byte is converted by itself with no state kept, so a stream may be cut anywhere between
// calls. The full block, 0xDB, becomes E2 96 88.
std::string Cp437TerminalBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      out += Utf8Of(kCp437ToUnicode[b]);
  }
  return out;
}

}  // namespace grimbo::testing
