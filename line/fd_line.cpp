// poll(2) for every wait, then one recv(2) with MSG_DONTWAIT (a socket) or
// read(2) (a terminal or pipe that polled readable); FdWrite for writes.
#include "line/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;
/// The longest a sleep goes before a line signal is looked at.
constexpr std::chrono::milliseconds kSlice{200};
constexpr const char* kHungUp = "the caller hung up";

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

FdLine::FdLine(int in, int out, LineSetup setup)
    : in_(in), out_(out), socket_in_(IsSocket(in)), setup_(setup) {
  if (!setup_.served) {
    signals_.emplace();
    return;
  }
  const int flags = fcntl(in_, F_GETFL);
  if (flags < 0 || fcntl(in_, F_SETFL, flags | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(),
                            "the caller's socket cannot be made non-blocking");
}

FdLine::~FdLine() {
  if (!restore_.empty()) Write(restore_);
}

void FdLine::SetGone(std::string why) const {
  if (gone_.empty()) gone_ = std::move(why);
}

std::string FdLine::Gone() const {
  if (const int signal = PendingLineSignal(); gone_.empty() && signal != 0)
    gone_ = setup_.served ? kBoardGoingDownReason : LineSignalReason(signal);
  return gone_;
}

std::string FdLine::TakeRestoreBytes() { return std::exchange(restore_, {}); }

bool FdLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  pollfd p[2] = {{in_, POLLIN, 0}, {wake_, POLLIN, 0}};
  if (poll(p, wake_ >= 0 ? 2 : 1, static_cast<int>(wait.count())) <= 0 || p[0].revents == 0)
    return Gone().empty();
  char buffer[4096];
  const ssize_t n = socket_in_ ? recv(in_, buffer, sizeof buffer, MSG_DONTWAIT)
                               : read(in_, buffer, sizeof buffer);
  if (n > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Gone().empty();
  SetGone(kHungUp);  // end of input or stream, a reset, EIO from a closed terminal
  return false;
}

void FdLine::Write(std::string_view bytes) {
  if (bytes.empty() || !Gone().empty()) return;
  const WriteResult result = FdWrite(out_, bytes, setup_.stall);
  if (result.end == WriteEnd::kSignalled)
    Gone();  // the signal's own reason
  else if (result.end != WriteEnd::kWritten)
    SetGone(WriteEndReason(result.end, 0));
}

void FdLine::WriteLast(std::string_view bytes) { FdWriteNow(out_, bytes); }

void FdLine::Sleep(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (Gone().empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    const int slice = static_cast<int>(std::min(left, kSlice).count());
    if (!setup_.served) {
      poll(nullptr, 0, slice);
      continue;
    }
    // A hang-up shows as POLLRDHUP; what the caller typed is kept for Read.
    pollfd p{in_, POLLRDHUP, 0};
    if (poll(&p, 1, slice) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0)
      SetGone(kHungUp);
  }
}

}  // namespace grimbo
