// fstat(2) tells a socket from a file, a pipe or nothing at all.
#include "door/door_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "door/door_connection.h"
#include "line/fd_line.h"
#include "line/stdio_terminal.h"
#include "line/telnet_line.h"

namespace grimbo {

// Chooses the line on which the door reaches its caller. Only a DOOR32.SYS with the telnet type
// and a positive handle leads to a socket, which is checked and then wrapped for telnet; a serial
// type is refused, and the rest runs on standard input and output. Each refusal is a DropFileError
// that names the drop file and the line at fault.
std::unique_ptr<Terminal> OpenDoorLine(const DropFile& drop, std::chrono::milliseconds stall) {
  const std::string where = drop.path + " line ";
  if (drop.format == DropFileFormat::kDoor32Sys && drop.comm_type == CommType::kSerial)
    throw DropFileError(
        where +
        "1: comm type 1 (a serial port) cannot be taken over by a door on this system; "
        "let the board hand the door its socket (2) or standard input and output (0)");
  if (drop.format != DropFileFormat::kDoor32Sys || drop.comm_type != CommType::kTelnet ||
      drop.comm_handle <= 0) {
    // The telnet type with handle 0 ends up here too.
    auto line = std::make_unique<StdioTerminal>(stall);
    PassSignalKeys();
    return line;
  }
  const int fd = static_cast<int>(drop.comm_handle);
  struct stat st {};
  // Being open is not enough: the number may belong to a file or pipe, hence the second test.
  if (fstat(fd, &st) != 0)
    throw DropFileError(where + "2: handle " + std::to_string(fd) + " is not open in the door (" +
                        std::strerror(errno) + "); the board must let the door inherit its socket");
  if (!S_ISSOCK(st.st_mode))
    throw DropFileError(where + "2: handle " + std::to_string(fd) +
                        " is not a socket; comm type 2 hands the door the caller's telnet socket");
  return std::make_unique<TelnetLine>(std::make_unique<FdLine>(fd, LineSetup{.stall = stall}),
                                      TelnetRole::kPassthrough);
}

}  // namespace grimbo
