// OpenDoorLine: the line a board hands its door, as the drop file says.
//
// DOOR32.SYS comm type 2 with a socket handle on line 2 is the board's
// telnet connection, inherited: keys are read from it and the game drawn on
// it, through its telnet stream, and standard output stays untouched. Every
// other file, comm type 0, and a handle of 0 or -1 (boards write -1 for
// "none") is standard input and output. A handle that is not an open socket,
// and comm type 1 (a serial port, which this platform's doors cannot take
// over), are one line of DropFileError, never a silent run on the wrong line.
#pragma once

#include <chrono>
#include <memory>

#include "door/drop_file.h"
#include "line/terminal.h"

namespace grimbo {

std::unique_ptr<Terminal> OpenDoorLine(const DropFile& drop, std::chrono::milliseconds stall);

}  // namespace grimbo
