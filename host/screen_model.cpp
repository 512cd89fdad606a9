// The host's control-byte rules on an 80x25 cell grid.
#include "host/screen_model.h"

#include <algorithm>

namespace grimbo {

// Applies bytes to the cell array through a cursor counted from 1, which each step leaves inside
// the grid because Index checks no bounds.
void ScreenModel::Clear() {
  // attr_ is left alone, so a colour set before the clear still applies to what is drawn after it.
  cells_.fill(Cell{' ', 0x07});
  column_ = 1;
  row_ = 1;
}

void ScreenModel::GotoXY(int column, int row) {
  column_ = std::clamp(column, 1, kColumns);
  row_ = std::clamp(row, 1, kRows);
}

void ScreenModel::NewLine() {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attr_});
}

void ScreenModel::Put(std::uint8_t byte) {
  switch (byte) {
    case 0x0C: Clear(); return;
    case 0x0A: NewLine(); return;
    case 0x0D: column_ = 1; return;
    case 0x07:
    case 0x06:
    case 0x09: return;
    default: break;
  }
  PutGlyph(byte);
}

void ScreenModel::PutGlyph(std::uint8_t byte) {
  cells_[Index(column_, row_)] = Cell{byte, attr_};
  // The wrap comes at once: a glyph drawn in column 80 of row 25 scrolls the screen and leaves the
  // cursor in column 1.
  if (++column_ > kColumns) NewLine();
}

void ScreenModel::Backspace() {
  if (column_ > 1) --column_;
  cells_[Index(column_, row_)] = Cell{' ', attr_};
}

std::string ScreenModel::Text(int row, int from, int count) const {
  std::string out;
  for (int c = from; c < from + count && c <= kColumns; ++c)
    out += static_cast<char>(At(c, row).ch);
  return out;
}

}  // namespace grimbo
