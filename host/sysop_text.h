// SysopText: a text from outside (a name, a typed line, a file's line) made
// fit for a sysop's terminal or log.
//
// A terminal obeys C0 control bytes and, in its 8-bit modes, C1 control
// characters too: U+009B (CSI) written as UTF-8 (C2 9B), or the raw byte 0x9B
// to a terminal that reads bytes, starts a control sequence as ESC [ does.
// So C0 (0x00-0x1F), DEL and C1 (U+0080-U+009F, and raw bytes 0x80-0x9F that
// are no part of a UTF-8 character) are written as \xHH, each byte of them,
// and so are the invisible format characters that reorder or hide what a
// sysop reads (U+202E and the other bidirectional controls, zero widths).
// Everything else stays as it is: a UTF-8 name keeps its letters, and a CP437
// name keeps its bytes from 0xA0 up.
#pragma once

#include <string>
#include <string_view>

namespace grimbo {

std::string SysopText(std::string_view text);

/// A CP437 text of the board (a name, an activity) as UTF-8 for the sysop:
/// every byte from 0x20 up as its glyph, C0 and DEL as \xHH.
std::string SysopCp437(std::string_view cp437);

}  // namespace grimbo
