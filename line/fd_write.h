// FdWrite: every byte to a caller's file descriptor (a pipe, a terminal, a
// socket), bounded in time.
//
// A caller who stops reading must not hold a node, and with it GRIMBO.BSY,
// for ever: the write waits in poll(2) for room, and a line that takes no
// byte for the stall time counts as hung up. A pending line signal
// (LineSignals) ends the write within a fraction of a second, even while
// the reader is stalled. A blocking descriptor is never left blocked in
// write(2): sockets are written with MSG_DONTWAIT, anything else in pieces
// of at most PIPE_BUF bytes once poll has said there is room.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace grimbo {

/// The stall time when BOARD.INI sets none.
inline constexpr std::chrono::seconds kDefaultWriteStall{60};

enum class WriteEnd {
  kWritten,    ///< every byte went out
  kStalled,    ///< no byte went out for the stall time
  kClosed,     ///< the other end is gone (EPIPE, EIO, a hang-up)
  kSignalled,  ///< a line signal came (PendingLineSignal)
};

struct WriteResult {
  WriteEnd end = WriteEnd::kWritten;
  std::size_t written = 0;  ///< bytes that went out before the end
};

/// Writes bytes to fd. The stall clock starts afresh at every byte that goes.
WriteResult FdWrite(int fd, std::string_view bytes, std::chrono::milliseconds stall);

/// What fd takes at once, a line signal or not (the last words of a call,
/// the bytes that give a terminal back): one piece, never a wait.
std::size_t FdWriteNow(int fd, std::string_view bytes);

/// Why the line is gone after a write that ended with end; empty for kWritten.
const char* WriteEndReason(WriteEnd end, int signal);

}  // namespace grimbo
