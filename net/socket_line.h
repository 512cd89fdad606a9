// SocketLine: the caller's line in a call of grimbo serve, a connected socket
// that carries plain bytes both ways (an RLogin call after its handshake, a
// call of the web's browser terminal). A write that the caller does not take
// within kWriteLimit ends the call instead of hanging it.
#pragma once

#include <chrono>
#include <string>

#include "node/terminal.h"

namespace grimbo {

class SocketLine : public Terminal {
 public:
  static constexpr std::chrono::seconds kWriteLimit{30};

  /// fd stays open until the process ends: the server's side of the call
  /// is over when the process is.
  explicit SocketLine(int fd);

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  std::string Gone() const override;
  bool Local() const override { return false; }
  /// Kept for the end of the call: the road writes them before its goodbye.
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }
  const std::string& restore() const { return restore_; }

  int fd() const { return fd_; }

 protected:
  /// Reads what the socket has within wait into raw; false once it is gone.
  bool ReadRaw(std::string& raw, std::chrono::milliseconds wait);
  /// Writes raw bytes as they are.
  void WriteRaw(std::string_view raw);

 private:
  int fd_;
  std::string gone_;
  std::string restore_;
};

}  // namespace grimbo
