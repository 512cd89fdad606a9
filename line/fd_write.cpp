// poll(2) for POLLOUT in short slices, so that the stall clock and a line
// signal are looked at often, and one non-blocking piece per readiness.
#include "line/fd_write.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "line/line_signals.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;

/// The longest a poll sleeps before the signal and the clock are looked at.
constexpr std::chrono::milliseconds kSlice{200};

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

/// write(2) of a piece with SIGPIPE held back: a reader that went away is an
/// EPIPE for the caller to see, never a signal that ends the process.
ssize_t WritePiece(int fd, const char* data, std::size_t size) {
  sigset_t pipe_signal, before, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t n = write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !was_pending) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);  // take the SIGPIPE this write raised
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return n;
}

}  // namespace

WriteResult FdWrite(int fd, std::string_view bytes, std::chrono::milliseconds stall) {
  WriteResult result;
  const bool socket = IsSocket(fd);
  auto last_progress = Clock::now();
  while (result.written < bytes.size()) {
    if (PendingLineSignal() != 0) {
      result.end = WriteEnd::kSignalled;
      return result;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress);
    if (waited >= stall) {
      result.end = WriteEnd::kStalled;
      return result;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min(stall - waited, kSlice).count()));
    if (ready < 0 && errno != EINTR && errno != EAGAIN) {
      result.end = WriteEnd::kClosed;
      return result;
    }
    if (ready <= 0) continue;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 ||
        ((p.revents & POLLHUP) != 0 && (p.revents & POLLOUT) == 0)) {
      result.end = WriteEnd::kClosed;
      return result;
    }
    const char* data = bytes.data() + result.written;
    const std::size_t left = bytes.size() - result.written;
    // A piece of at most PIPE_BUF bytes fits a pipe that polled writable, so
    // a blocking descriptor does not block in write(2).
    const ssize_t n = socket ? send(fd, data, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                             : WritePiece(fd, data, std::min<std::size_t>(left, PIPE_BUF));
    if (n > 0) {
      result.written += static_cast<std::size_t>(n);
      last_progress = Clock::now();
    } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      result.end = WriteEnd::kClosed;
      return result;
    }
  }
  return result;
}

std::size_t FdWriteNow(int fd, std::string_view bytes) {
  if (bytes.empty()) return 0;
  const ssize_t n =
      IsSocket(fd) ? send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) : [&] {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return ssize_t{0};
        return WritePiece(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
      }();
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

const char* WriteEndReason(WriteEnd end, int signal) {
  switch (end) {
    case WriteEnd::kWritten: return "";
    case WriteEnd::kStalled: return "the caller stopped reading";
    case WriteEnd::kClosed: return "the caller hung up";
    case WriteEnd::kSignalled: return LineSignalReason(signal);
  }
  return "";
}

}  // namespace grimbo
