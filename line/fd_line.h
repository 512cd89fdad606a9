// FdLine: the caller's line on file descriptors, the one every other line
// builds on (the stdio line, a door's borrowed socket, a network call's own
// socket, telnet and the other stages over them, SSH's waits).
//
// Every read is one bounded wait and what one read gives; every write goes
// through FdWrite, so a caller who stops reading ends the call after the
// stall time instead of holding the node; SIGHUP, SIGINT and SIGTERM end the
// line (LineSignals) within a fraction of a second; and the first reason the
// line went is the one it gives. The descriptors are the caller's: the line
// never closes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "line/fd_write.h"
#include "line/line_signals.h"
#include "line/terminal.h"

namespace grimbo {

/// Why a served call's line went when the server signalled its process.
inline constexpr const char* kBoardGoingDownReason = "the board is going down";

struct LineSetup {
  /// Output that makes no progress this long is a hang-up.
  std::chrono::milliseconds stall = kDefaultWriteStall;
  /// A call of grimbo serve on its own socket: the call's process holds the
  /// line signals and one of them is the board going down; the socket is
  /// made non-blocking and a hang-up is seen even while the line sleeps.
  /// Otherwise (a local call, a door) the line holds the signals itself and
  /// leaves the descriptors' flags as they are.
  bool served = false;
};

class FdLine final : public Terminal {
 public:
  /// Reads in, writes out (standard input and output).
  FdLine(int in, int out, LineSetup setup);
  /// One socket both ways.
  explicit FdLine(int fd, LineSetup setup = {}) : FdLine(fd, fd, setup) {}
  /// Sends the restore bytes nobody took, if the line is still up.
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  /// What the descriptor takes at once, even while the board goes down.
  void WriteLast(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  std::string Gone() const override;
  bool Local() const override { return false; }
  void WakeOn(int fd) override { wake_ = fd; }
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }
  std::string TakeRestoreBytes() override;

 private:
  void SetGone(std::string why) const;

  std::optional<LineSignals> signals_;  ///< held here unless the process holds them
  int in_;
  int out_;
  int wake_ = -1;
  bool socket_in_ = false;
  LineSetup setup_;
  mutable std::string gone_;
  std::string restore_;
};

}  // namespace grimbo
