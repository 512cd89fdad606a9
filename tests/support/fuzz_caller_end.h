// FuzzCallerEnd: the caller's end of a socket pair for the line fuzzers. The
// fuzz input's first byte sets how the rest is cut (pieces of 1 to 64 bytes),
// the served line under test sits on the other end, and every byte the line
// answers is counted, so each fuzzer only says what it checks.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "line/fd_line.h"

namespace grimbo::testing {

class FuzzCallerEnd {
 public:
  /// An empty input has no piece size; ok() is false then, as when the pair fails.
  FuzzCallerEnd(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) return;
    piece_ = 1 + data[0] % 64;
    stream_ = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  ~FuzzCallerEnd() {
    if (!ok()) return;
    close(fds_[0]);
    close(fds_[1]);
  }
  FuzzCallerEnd(const FuzzCallerEnd&) = delete;
  FuzzCallerEnd& operator=(const FuzzCallerEnd&) = delete;

  bool ok() const { return piece_ != 0; }
  std::string_view stream() const { return stream_; }

  /// A served call's line on the other end; the descriptors stay this end's.
  std::unique_ptr<FdLine> ServedLine() const {
    return std::make_unique<FdLine>(
        fds_[0], LineSetup{.stall = std::chrono::milliseconds(100), .served = true});
  }

  /// Sends the stream piece by piece, calling `read` and counting the answers
  /// after each, until it is all sent or `read` says the line is gone.
  template <typename Read>
  void Feed(Read read) {
    for (std::size_t at = 0; at < stream_.size(); at += piece_) {
      const std::string_view part = stream_.substr(at, piece_);
      if (send(fds_[1], part.data(), part.size(), 0) != static_cast<ssize_t>(part.size())) return;
      if (!read()) return;
      Drain();
    }
  }

  /// Counts what the line has answered so far.
  void Drain() {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      answered_ += static_cast<std::size_t>(n);
  }
  std::size_t answered() const { return answered_; }
  void ForgetAnswers() { answered_ = 0; }

 private:
  int fds_[2] = {-1, -1};
  std::size_t piece_ = 0;
  std::string_view stream_;
  std::size_t answered_ = 0;
};

}  // namespace grimbo::testing
