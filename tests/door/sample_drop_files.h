// Drop files as the boards write them, from the published layouts, for the
// door's tests: one line a string, joined with the line end a test chooses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grimbo::testing {

using DropLines = std::vector<std::string>;

// DOOR32.SYS as a board writes it that runs its doors on standard I/O.
inline DropLines Door32Sample() {
  return {"0", "0", "38400", "Example BBS 1.0", "17", "Ann Example", "Annie", "50", "45", "1", "3"};
}

// DOOR.SYS in the 52-line GAP layout.
// clang-format off
inline DropLines DoorSysSample() {
  return {"COM1:", "38400", "8", "2", "38400", "Y", "N", "Y", "Y", "Bob Sample",
          "Springfield", "555 123-4567", "555 765-4321", "SECRET", "110", "1456", "03/14/98",
          "7560", "126", "GR", "23", "N", "1,2,3", "3", "01/01/99", "42", "Z", "5", "9",
          "120", "500", "10/22/70", "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Sysop", "Bobby", "00:05",
          "Y", "N", "Y", "7", "0", "01/01/98", "10:00", "09:00", "9999", "0", "1000", "2000",
          "Nothing", "12", "34"};
}
// clang-format on

/// The first count lines.
inline DropLines Lines(DropLines lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

/// lines with line number line (from 1) replaced by text.
inline DropLines With(DropLines lines, std::size_t line, std::string text) {
  lines[line - 1] = std::move(text);
  return lines;
}

/// The file's bytes; without last_end the last line has no line end.
inline std::string Join(const DropLines& lines, std::string_view end, bool last_end = true) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (last_end || i + 1 < lines.size()) out += end;
  }
  return out;
}

}  // namespace grimbo::testing
