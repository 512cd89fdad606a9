// ReadSocket: one bounded wait for a caller's socket and what one recv gives,
// the read step that every line over a socket shares (a door's borrowed
// socket, a network call's own).
#pragma once

#include <chrono>
#include <string>

namespace grimbo {

enum class SocketRead {
  kData,     ///< bytes were appended
  kNothing,  ///< none came within the wait, or a signal woke it
  kClosed,   ///< end of stream or a reset: the caller hung up
};

/// Waits at most wait for bytes on fd and appends those one recv gives. Never
/// blocks past the wait and changes none of the socket's flags.
SocketRead ReadSocket(int fd, std::string& bytes, std::chrono::milliseconds wait);

}  // namespace grimbo
