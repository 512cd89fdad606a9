// poll(2) and recv(2) on the caller's socket; every write bounded in time.
#include "node/telnet_line.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSlice{200};

/// Every byte to the socket, or false once it took none for stall.
bool SendAll(int fd, std::string_view bytes, std::chrono::milliseconds stall) {
  auto last = Clock::now();
  while (!bytes.empty()) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
    if (waited >= stall) return false;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min(stall - waited, kSlice).count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 || ((p.revents & POLLHUP) != 0 && (p.revents & POLLOUT) == 0))
      return false;
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      last = Clock::now();
    } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
  }
  return true;
}

}  // namespace

TelnetLine::TelnetLine(int fd, std::vector<TelnetOption> options)
    : fd_(fd),
      filter_(
          TelnetCallbacks{
              .data = [this](std::string_view bytes) { if (reading_ != nullptr) reading_->append(bytes); },
              .send = [this](std::string_view bytes) { SendRaw(bytes); },
              .negotiation = {},
              .subnegotiation = {},
              .error = [this](std::string_view) { if (gone_.empty()) gone_ = "the caller's telnet stream broke"; },
          },
          std::move(options)) {}

TelnetLine::~TelnetLine() {
  if (!restore_.empty()) Write(restore_);
}

void TelnetLine::SendRaw(std::string_view bytes) {
  if (!gone_.empty()) return;
  if (!SendAll(fd_, bytes, kWriteStall)) gone_ = "the caller hung up";
}

bool TelnetLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!gone_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return gone_.empty();
  char buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    reading_ = &bytes;
    filter_.Receive({buffer, static_cast<std::size_t>(n)});
    reading_ = nullptr;
    return gone_.empty();
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (gone_.empty()) gone_ = "the caller hung up";  // end of stream, or a reset
  return false;
}

void TelnetLine::Write(std::string_view bytes) { filter_.Send(bytes); }

void TelnetLine::Sleep(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (gone_.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    poll(nullptr, 0, static_cast<int>(std::min(left, kSlice).count()));
  }
}

}  // namespace grimbo
