// VtermScreen: a terminal of 80x25 made of libvterm, read cell by cell.
//
// Tests feed it what the node host sends a terminal and read back what a
// person would see: each cell's character as a Unicode code point and its
// colour as a PC attribute byte, so that the cells compare with CP437 cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/screen_model.h"

struct VTerm;
struct VTermScreen;

namespace grimbo::testing {

struct TermCell {
  char32_t code = U' ';
  std::uint8_t attr = 0x07;
};

class VtermScreen {
 public:
  /// utf8: the bytes are UTF-8; otherwise each byte is one character.
  explicit VtermScreen(bool utf8 = true);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);

  /// The cell at (column, row), from 1. Bright foreground (SGR 90-97, or
  /// bold on colours 0-7) sets bit 3; blink or a bright background bit 7.
  TermCell At(int column, int row) const;
  /// The characters of one row as UTF-8.
  std::string RowText(int row) const;
  /// Every row, joined by line ends, for failure messages.
  std::string Text() const;
  /// True when text (UTF-8) stands somewhere on one row.
  bool Shows(std::string_view text) const;
  /// The screen as CP437 cells, for the expectations of screen_expect.h. A
  /// glyph CP437 lacks becomes '?', and so do the glyphs of the bytes a
  /// ScreenModel never holds (0x06, 0x07, 0x09, 0x0A, 0x0C, 0x0D). The
  /// bottom-right cell is left blank: the renderer never draws it.
  ScreenModel Cp437Screen() const;
  /// The cursor, from 1.
  int cursor_column() const;
  int cursor_row() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

/// The CP437 byte of a code point; '?' when CP437 has none.
std::uint8_t Cp437Of(char32_t code);

/// What a CP437 terminal (a BBS terminal program) shows for bytes, written
/// as UTF-8 for a UTF-8 VtermScreen: bytes 0x80-0xFF become their glyphs,
/// the rest (text, control codes and ANSI sequences) passes as it is.
std::string Cp437TerminalBytes(std::string_view bytes);

/// UTF-8 of one code point.
std::string Utf8Of(char32_t code);

}  // namespace grimbo::testing
