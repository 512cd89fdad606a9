/*
 * Turns each expectation into a row of cells, character and attribute together, and compares it
 * with the screen from a given column onwards. Colour-code text, plain text and glyph rows with a
 * legend differ only in how those cells are built; all end in the same comparison. Mismatches do
 * not stop it, so one run reports every wrong cell of a row with its position.
 */
#include "tests/support/screen_expect.h"

#include <gtest/gtest.h>

#include <string>

namespace grimbo::testing {
namespace {

// Takes '0' to '9' and 'A' to 'F' only: 'F' gives 70 - 65 + 10 = 15. Other characters are not
// rejected.
int Hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void ExpectCells(const ScreenModel& screen, int column, int row, const std::vector<Cell>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int c = column + static_cast<int>(i);
    const Cell& got = screen.At(c, row);
    // The casts make a failure print numbers, since a byte may be no printable character.
    EXPECT_EQ(int(got.ch), int(cells[i].ch)) << "char at column " << c << ", row " << row;
    EXPECT_EQ(int(got.attr), int(cells[i].attr)) << "attribute at column " << c << ", row " << row;
  }
}

}  // namespace

std::vector<Cell> ExpectedCells(std::string_view text, std::uint8_t attr) {
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "@X1FHi" sets the attribute to 1 * 16 + 15 = 0x1F and yields two cells, H and i. The code
    // itself takes no cell, and one cut short at the end of the text is drawn as ordinary
    // characters.
    if (text[i] == '@' && i + 3 < text.size() && text[i + 1] == 'X') {
      attr = static_cast<std::uint8_t>(Hex(text[i + 2]) * 16 + Hex(text[i + 3]));
      i += 3;
      continue;
    }
    cells.push_back(Cell{static_cast<std::uint8_t>(text[i]), attr});
  }
  return cells;
}

void ExpectColourText(const ScreenModel& screen, int column, int row, std::string_view text,
                      std::uint8_t start_attr) {
  ExpectCells(screen, column, row, ExpectedCells(text, start_attr));
}

void ExpectPlain(const ScreenModel& screen, int column, int row, std::string_view text,
                 std::uint8_t attr) {
  std::vector<Cell> cells;
  // No codes are read here, so "@X1F" stands for four literal cells.
  for (char c : text) cells.push_back(Cell{static_cast<std::uint8_t>(c), attr});
  ExpectCells(screen, column, row, cells);
}

void ExpectCellRows(const ScreenModel& screen, int column, int row,
                    std::span<const std::string_view> glyph_rows,
                    std::span<const std::string_view> attr_rows,
                    std::span<const AttrLetter> legend) {
  ASSERT_EQ(glyph_rows.size(), attr_rows.size()) << "one attribute row for each row of glyphs";
  for (std::size_t r = 0; r < glyph_rows.size(); ++r) {
    // A failed ASSERT leaves this function only; the calling test goes on. The sizes must match
    // before attr_rows[r][i] is indexed with a glyph's position.
    ASSERT_EQ(glyph_rows[r].size(), attr_rows[r].size()) << "row " << row + static_cast<int>(r);
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < glyph_rows[r].size(); ++i) {
      const char letter = attr_rows[r][i];
      const AttrLetter* found = nullptr;
      // If a letter is listed twice in the legend, the last entry wins.
      for (const AttrLetter& l : legend) found = l.letter == letter ? &l : found;
      ASSERT_NE(found, nullptr) << "no attribute for '" << letter << "'";
      cells.push_back(Cell{static_cast<std::uint8_t>(glyph_rows[r][i]), found->attr});
    }
    ExpectCells(screen, column, row + static_cast<int>(r), cells);
  }
}

void ExpectBlank(const ScreenModel& screen, int column, int row, int count, std::uint8_t attr) {
  ExpectPlain(screen, column, row, std::string(static_cast<std::size_t>(count), ' '), attr);
}

}  // namespace grimbo::testing
