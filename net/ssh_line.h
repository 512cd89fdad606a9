// SshLine: the line of an SSH call of grimbo serve, libssh's server in the
// call's own process (the forking-server model: the server accepts, and the
// key exchange, authentication and session belong to the call).
//
// Authentication: a password checked against the user's hash, or a public
// key added by `grimbo user key`; the user "new" comes in without either and
// signs up in the terminal. Three failed passwords end the call; each
// failure is logged with the address and told to the server. The pty
// request's terminal type and size count as telnet's do.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "line/fd_line.h"
#include "line/terminal.h"
#include "net/lib_ssh.h"
#include "net/logon_dialog.h"

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_bind_struct;

namespace grimbo {

struct SshLogon {
  std::string user;  ///< the authenticated user; empty for a sign-up ("new")
  std::string terminal_type;
  int columns = 0;
  int rows = 0;
};

class SshLine final : public Terminal {
 public:
  ~SshLine() override;

  /// Key exchange, authentication and the session's pty and shell on fd;
  /// nullptr when the caller failed or went (logged when it matters).
  static std::unique_ptr<SshLine> Accept(int fd, const std::string& host_key,
                                         std::chrono::milliseconds stall, UserBase& users,
                                         CallControl& control,
                                         const std::function<void(std::string_view)>& log,
                                         const std::string& from, SshLogon& logon);

  /// The key exchange on fd, then the call ends with why as the disconnect
  /// message: the caller reads why the board will not have it.
  static void Refuse(int fd, const std::string& host_key, std::chrono::milliseconds stall,
                     const std::function<void(std::string_view)>& log, const std::string& from,
                     const std::string& why);

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void WriteLast(std::string_view bytes) override { Write(bytes); }
  void Sleep(std::chrono::milliseconds time) override { waits_.Sleep(time); }
  std::string Gone() const override;
  bool Local() const override { return false; }
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }
  std::string TakeRestoreBytes() override;

 private:
  /// The session on fd through its key exchange; nullptr when it failed (logged).
  static std::unique_ptr<SshLine> Exchange(int fd, const std::string& host_key,
                                           std::chrono::milliseconds stall,
                                           const std::function<void(std::string_view)>& log,
                                           const std::string& from);

  SshLine(int fd, std::chrono::milliseconds stall)
      : waits_(fd, LineSetup{.stall = stall, .served = true}) {}

  LibSsh lib_;        ///< first, so it outlives the session it makes
  FdLine waits_;      ///< the socket's waits; never written, it carries SSH
  std::string gone_;  ///< the channel's own end
  std::string restore_;

  ssh_bind_struct* bind_ = nullptr;
  ssh_session_struct* session_ = nullptr;
  ssh_channel_struct* channel_ = nullptr;
};

}  // namespace grimbo
