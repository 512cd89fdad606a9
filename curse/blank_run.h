// The blank runs with which the curse screens wipe a line of the text area:
// 43 spaces in the colour in force, optionally led by the "\a" mark, which
// the host passes on and which takes no cell.
#pragma once

#include "host/host_services.h"

namespace grimbo {

inline constexpr const char* kBlankRun = "                                           ";
inline constexpr const char* kPrefixedBlankRun = "\a                                           ";

/// GotoXY(column, row), then the blank run (led by "\a" when prefixed).
inline void BlankLine(HostServices& host, int column, int row, bool prefixed = false) {
  host.GotoXY(column, row);
  host.PutString(prefixed ? kPrefixedBlankRun : kBlankRun);
}

}  // namespace grimbo
