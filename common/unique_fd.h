// UniqueFd: a file descriptor that is closed when it goes out of scope, the
// one owner of every descriptor the board opens by hand (lock files, the
// busy flag, staging files, a call's sockets on their way to its process).
#pragma once

#include <unistd.h>

#include <utility>

namespace grimbo {

class UniqueFd {
 public:
  UniqueFd() = default;
  /// Takes over fd (negative: none).
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  /// Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  /// Closes the descriptor held (a close error has nothing left to tell:
  /// the descriptor is gone either way) and takes fd.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes now; false (errno set) when close reports an error, which for a
  /// file written is a write that did not reach it.
  bool Close() { return fd_ < 0 || ::close(Release()) == 0; }

 private:
  int fd_ = -1;
};

}  // namespace grimbo
