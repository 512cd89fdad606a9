// The caller's terminal type (telnet TTYPE, the SSH pty request, the RLogin
// handshake) chooses the charset of the call: the terminal programs of BBS
// callers speak raw CP437, Unix terminals UTF-8. A terminal that named itself
// a CP437 terminal gets 0x80-0x9F as its letters; a caller that names no
// terminal gets raw CP437 too, with look-alikes for them (an unknown terminal
// may obey them as C1 controls).
#pragma once

#include <string_view>

#include "node/renderer.h"

namespace grimbo {

Charset CharsetOfTerminal(std::string_view terminal_type);

}  // namespace grimbo
