// Cell-by-cell screen assertions. The expected cells are worked out here from
// a colour-code text by a parser of its own, not by the code under test.
#pragma once

#include <cstdint>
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

/// Expects count blank cells in attr.
void ExpectBlank(const ScreenModel& screen, int column, int row, int count, std::uint8_t attr);

}  // namespace grimbo::testing
