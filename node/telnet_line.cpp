// poll(2) and recv(2) on the caller's socket; every write bounded in time.
#include "node/telnet_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "node/socket_read.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;
/// The longest a sleep goes before a line signal is looked at.
constexpr std::chrono::milliseconds kSlice{200};

}  // namespace

// Carries a telnet stream both ways through filter_. Read feeds raw socket bytes to the filter,
// whose data callback appends to the string reading_ points at; Write hands output to the filter,
// whose send callback reaches the socket through SendRaw. Every failure ends in gone_, which keeps
// the first reason and from then on stops reads, writes and sleeps.
TelnetLine::TelnetLine(int fd, std::chrono::milliseconds stall, std::vector<TelnetOption> options)
    : fd_(fd),
      stall_(stall),
      filter_(TelnetCallbacks{
                  .data =
                      [this](std::string_view bytes) {
                        if (reading_ != nullptr) reading_->append(bytes);
                      },
                  .send = [this](std::string_view bytes) { SendRaw(bytes); },
                  .negotiation = {},
                  .subnegotiation = {},
                  .error =
                      [this](std::string_view) {
                        if (gone_.empty()) gone_ = "the caller's telnet stream broke";
                      },
              },
              std::move(options)) {}

// The members are still alive in the destructor's body, so the restore bytes take the normal path
// through the filter; on a line already gone SendRaw drops them.
TelnetLine::~TelnetLine() {
  if (!restore_.empty()) Write(restore_);
}

std::string TelnetLine::Gone() const {
  // A pending signal is copied into gone_ at the first look, hence the mutable member.
  if (gone_.empty() && PendingLineSignal() != 0) gone_ = LineSignalReason(PendingLineSignal());
  return gone_;
}

void TelnetLine::SendRaw(std::string_view bytes) {
  if (!Gone().empty()) return;
  const WriteResult result = FdWrite(fd_, bytes, stall_);
  if (result.end != WriteEnd::kWritten) gone_ = WriteEndReason(result.end, PendingLineSignal());
}

bool TelnetLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  std::string raw;
  switch (ReadSocket(fd_, raw, wait)) {
    case SocketRead::kData:
      // Set only around Receive, since bytes belongs to the caller and must not be reached after
      // Read returns.
      reading_ = &bytes;
      filter_.Receive(raw);
      reading_ = nullptr;
      // Receive can itself end the line, by a stream error or a failed reply, so false may come
      // back with bytes already appended.
      return Gone().empty();
    case SocketRead::kNothing: return Gone().empty();  // nothing, or a signal woke us
    case SocketRead::kClosed: break;
  }
  if (gone_.empty()) gone_ = "the caller hung up";  // end of stream, or a reset
  return false;
}

void TelnetLine::Write(std::string_view bytes) { filter_.Send(bytes); }

void TelnetLine::Sleep(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (Gone().empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    // A sleep of 500 ms polls for about 200, 200 and 100 ms.
    poll(nullptr, 0, static_cast<int>(std::min(left, kSlice).count()));
  }
}

}  // namespace grimbo
