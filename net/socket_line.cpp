// A non-blocking socket, poll(2) for every wait.
#include "net/socket_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/call_signals.h"

namespace grimbo {

SocketLine::SocketLine(int fd) : fd_(fd) {
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

std::string SocketLine::Gone() const {
  if (gone_.empty() && BoardGoingDown()) return "the board is going down";
  return gone_;
}

bool SocketLine::ReadRaw(std::string& raw, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  pollfd fd{fd_, POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return Gone().empty();
  char buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n > 0) {
    raw.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Gone().empty();
  gone_ = "the caller hung up";
  return false;
}

bool SocketLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  return ReadRaw(bytes, wait);
}

void SocketLine::WriteRaw(std::string_view raw) {
  const auto limit = std::chrono::steady_clock::now() + kWriteLimit;
  while (!raw.empty() && gone_.empty()) {
    const ssize_t n = send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL);
    if (n > 0) {
      raw.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (std::chrono::steady_clock::now() >= limit) {
        gone_ = "the caller stopped reading";
        return;
      }
      pollfd fd{fd_, POLLOUT, 0};
      poll(&fd, 1, 100);
    } else {
      gone_ = "the caller hung up";
    }
  }
}

void SocketLine::Write(std::string_view bytes) { WriteRaw(bytes); }

void SocketLine::Sleep(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (Gone().empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // A hang-up shows as POLLHUP/POLLRDHUP; what the caller typed is kept.
    pollfd fd{fd_, POLLRDHUP, 0};
    if (poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 200))) > 0 &&
        (fd.revents & (POLLHUP | POLLRDHUP | POLLERR)))
      gone_ = "the caller hung up";
  }
}

}  // namespace grimbo
