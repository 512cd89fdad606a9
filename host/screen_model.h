// ScreenModel: the caller's screen as 80x25 cells of CP437 byte and
// attribute, with the cursor and the current colour.
//
// Every host writes its output here; the node host's renderer sends the
// terminal what changed. This is where the host's meaning of control bytes
// lives:
//   0x0C "\f"  clears the screen to blanks in 0x07 and homes the cursor;
//   0x0A "\n"  moves to column 1 of the next row, scrolling at the bottom;
//   0x0D "\r"  moves to column 1;
//   0x07, 0x06 take no cell and do nothing: texts begin with them as marks
//              for the board's output filter, so neither rings nor draws;
//   0x09 "\t"  waits for Enter; that is the host's, the model ignores it.
// Every other byte, 0x00-0x1F included, is drawn as its CP437 glyph.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace grimbo {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ScreenModel() { Clear(); }

  /// Writes one byte by the rules above.
  void Put(std::uint8_t byte);
  /// Draws one byte as its glyph, whatever it is, and moves on.
  void PutGlyph(std::uint8_t byte);
  void Write(std::string_view bytes) {
    for (char c : bytes) Put(static_cast<std::uint8_t>(c));
  }
  /// Cursor to (column, row), from 1; clamped to the screen.
  void GotoXY(int column, int row);
  void SetColour(std::uint8_t attr) { attr_ = attr; }
  void Clear();

  /// Moves the cursor one cell left and blanks it (line editing).
  void Backspace();

  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  /// Sets one cell; the cursor stays where it is.
  void Set(int column, int row, Cell cell) { cells_[Index(column, row)] = cell; }
  int column() const { return column_; }
  int row() const { return row_; }
  std::uint8_t colour() const { return attr_; }

  /// Characters of one row from column `from`, `count` cells, for tests and
  /// plain-text dumps.
  std::string Text(int row, int from = 1, int count = kColumns) const;

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  void NewLine();

  std::array<Cell, kColumns * kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attr_ = 0x07;
};

}  // namespace grimbo
