// A non-blocking socket, poll(2) for every wait, FdWrite for every write.
#include "net/socket_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "node/fd_write.h"
#include "node/line_signals.h"
#include "node/socket_read.h"

namespace grimbo {

bool BoardGoingDown() { return PendingLineSignal() != 0; }

SocketLine::SocketLine(int fd, std::chrono::milliseconds stall) : fd_(fd), stall_(stall) {
  // The flags already set are kept and O_NONBLOCK is added to them.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

std::string SocketLine::Gone() const {
  // A reason already recorded wins; the pending signal is looked up at each call and never stored
  // in gone_.
  if (gone_.empty() && BoardGoingDown()) return "the board is going down";
  return gone_;
}

bool SocketLine::ReadRaw(std::string& raw, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  switch (ReadSocket(fd_, raw, wait)) {
    case SocketRead::kData: return true;
    // The wait may have ended because of a signal, so the line is asked again before it counts as
    // up.
    case SocketRead::kNothing: return Gone().empty();
    case SocketRead::kClosed: break;
  }
  SetGone("the caller hung up");
  return false;
}

bool SocketLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  return ReadRaw(bytes, wait);
}

void SocketLine::WriteRaw(std::string_view raw) {
  // Tests gone_ and not Gone(), so text can still be written once the board is going down.
  if (!gone_.empty() || raw.empty()) return;
  const WriteResult result = FdWrite(fd_, raw, stall_);
  if (result.end == WriteEnd::kStalled || result.end == WriteEnd::kClosed)
    SetGone(WriteEndReason(result.end, 0));
}

void SocketLine::Write(std::string_view bytes) { WriteRaw(bytes); }

void SocketLine::WriteLast(std::string_view bytes) {
  // One try that neither waits nor raises SIGPIPE; what the socket does not take is dropped.
  [[maybe_unused]] const ssize_t n =
      send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void SocketLine::Sleep(std::chrono::milliseconds time) {
  // A fixed end keeps early wake-ups from stretching the sleep.
  const auto end = std::chrono::steady_clock::now() + time;
  while (Gone().empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // A hang-up shows as POLLRDHUP; what the caller typed is kept for Read.
    pollfd fd{fd_, POLLRDHUP, 0};
    // Waits in slices of at most 200 ms, so that the loop's Gone() soon notices a signal: 500 ms
    // is waited as about 200, 200 and 100.
    if (poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 200))) > 0 &&
        (fd.revents & (POLLHUP | POLLRDHUP | POLLERR)))
      SetGone("the caller hung up");
  }
}

}  // namespace grimbo
