// SocketLine: the caller's line in a call of grimbo serve, a connected socket
// that carries plain bytes both ways (an RLogin call after its handshake, a
// call of the web's browser terminal); TelnetCallLine and SshLine build on
// its waits. Every write is bounded in time (FdWrite), so a caller who stops
// reading ends the call instead of hanging it. SIGTERM or SIGINT from the
// server (LineSignals, held by the call process) is the board going down.
#pragma once

#include <chrono>
#include <string>

#include "node/terminal.h"

namespace grimbo {

/// True once the server told this call process that the board goes down.
bool BoardGoingDown();

class SocketLine : public Terminal {
 public:
  /// fd stays open until the process ends: the server's side of the call
  /// is over when the process is.
  SocketLine(int fd, std::chrono::milliseconds stall);

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  std::string Gone() const override;
  bool Local() const override { return false; }
  /// Kept for the end of the call: the road writes them before its goodbye.
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }
  const std::string& restore() const { return restore_; }
  /// The last words of a call, written even while the board goes down: what
  /// the socket takes at once.
  virtual void WriteLast(std::string_view bytes);

  int fd() const { return fd_; }
  /// Writes raw bytes as they are.
  void WriteRaw(std::string_view raw);

 protected:
  /// Reads what the socket has within wait into raw; false once it is gone.
  bool ReadRaw(std::string& raw, std::chrono::milliseconds wait);
  void SetGone(std::string why) {
    if (gone_.empty()) gone_ = std::move(why);
  }

 private:
  int fd_;
  std::chrono::milliseconds stall_;
  std::string gone_;
  std::string restore_;
};

}  // namespace grimbo
