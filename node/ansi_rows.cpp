// A blank on a black background looks the same in any foreground, so the
// end of a row is trimmed by what shows, not by the attribute.
#include "node/ansi_rows.h"

namespace grimbo {
namespace {

bool ShowsNothing(const Cell& cell) { return cell.ch == ' ' && (cell.attr & 0x70) == 0; }

}  // namespace

std::string AnsiRows(const ScreenModel& screen, int first, int last, const RenderOptions& options) {
  std::string out;
  int attr = -1;
  for (int row = first; row <= last; ++row) {
    int end = ScreenModel::kColumns;
    while (end > 0 && ShowsNothing(screen.At(end, row))) --end;
    for (int column = 1; column <= end; ++column) {
      const Cell& cell = screen.At(column, row);
      if (cell.attr != attr) {
        AppendSgr(out, attr, cell.attr, options);
        attr = cell.attr;
      }
      AppendGlyph(out, cell.ch, options.charset);
    }
    // A background must not run on past the row's end.
    if (attr >= 0 && (attr & 0xF0) != 0) {
      out += "\x1b[0m";
      attr = -1;
    }
    out += "\r\n";
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace grimbo
