// The caller's terminal type (telnet TTYPE, the SSH pty request, the RLogin
// handshake) chooses the charset of the call: the terminal programs of BBS
// callers speak raw CP437, Unix terminals UTF-8. A caller that names no
// terminal is taken for a BBS terminal.
#pragma once

#include <string_view>

#include "node/renderer.h"

namespace grimbo {

Charset CharsetOfTerminal(std::string_view terminal_type);

}  // namespace grimbo
