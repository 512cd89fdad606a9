// Cell-by-cell screen assertions. The expected cells are worked out here from
// a colour-code text by a parser of its own, not by the code under test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/screen_model.h"

namespace grimbo::testing {

/// The cells a colour-code text (CP437 bytes, "@X" and two upper-case hex
/// digits) draws, starting in start_attr.
std::vector<Cell> ExpectedCells(std::string_view colour_text, std::uint8_t start_attr = 0x07);

/// Expects the cells of colour_text at (column, row) onwards.
void ExpectColourText(const ScreenModel& screen, int column, int row, std::string_view colour_text,
                      std::uint8_t start_attr = 0x07);

/// Expects plain CP437 text at (column, row) in one attribute.
void ExpectPlain(const ScreenModel& screen, int column, int row, std::string_view text,
                 std::uint8_t attr);

/// A letter of an attribute row and the attribute it stands for.
struct AttrLetter {
  char letter;
  std::uint8_t attr;
};

/// Expects a block of cells from (column, row) down, as a person reads the
/// screen: row i holds the glyphs of glyph_rows[i] (CP437 bytes, one a cell),
/// each in the attribute its letter in attr_rows[i] stands for in legend.
void ExpectCellRows(const ScreenModel& screen, int column, int row,
                    std::span<const std::string_view> glyph_rows,
                    std::span<const std::string_view> attr_rows,
                    std::span<const AttrLetter> legend);

/// Expects count blank cells in attr.
void ExpectBlank(const ScreenModel& screen, int column, int row, int count, std::uint8_t attr);

}  // namespace grimbo::testing
