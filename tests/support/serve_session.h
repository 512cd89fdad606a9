// ServeSession: grimbo serve on 127.0.0.1 with ephemeral ports, for the
// tests of the network board. It starts the server, reads the ports it
// bound from its log on standard error, and keeps that log for the test.
// The destructor stops the server (SIGTERM, then SIGKILL) and reaps it.
//
// SocketCaller: a caller of the test's own over TCP, bytes in and out, for
// the cases a real client cannot make (raw telnet commands, an RLogin
// handshake, a huge subnegotiation, many connections).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo::testing {

class ServeSession {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10000};

  /// grimbo --sysdir dir serve --telnet/--ssh/--rlogin/--http 127.0.0.1:0
  /// (each unless args names it) and args; with max_files, the server's
  /// descriptor limit; with binary, that grimbo instead of the build's.
  explicit ServeSession(const std::string& dir, const std::vector<std::string>& args = {},
                        std::size_t max_files = 0, const std::string& binary = {});
  ~ServeSession();
  ServeSession(const ServeSession&) = delete;
  ServeSession& operator=(const ServeSession&) = delete;

  int telnet_port() const { return telnet_; }
  int ssh_port() const { return ssh_; }
  int rlogin_port() const { return rlogin_; }
  int http_port() const { return http_; }
  pid_t pid() const { return pid_; }

  /// Reads the log until it holds text; false on time-out.
  bool WaitForLog(std::string_view text, std::chrono::milliseconds timeout = kTimeout);
  /// The server's standard error so far.
  const std::string& log();
  void Signal(int signal);
  /// The exit status, 128 + signal, or -1 on time-out.
  int WaitForExit(std::chrono::milliseconds timeout = kTimeout);
  /// The call processes running now.
  std::vector<pid_t> Calls() const;
  /// Waits until no call process is left; false on time-out.
  bool WaitForNoCalls(std::chrono::milliseconds timeout = kTimeout) const;

 private:
  void Pump(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string log_;
  int telnet_ = 0, ssh_ = 0, rlogin_ = 0, http_ = 0;
};

class SocketCaller {
 public:
  /// Connects to 127.0.0.1:port from from_address.
  explicit SocketCaller(int port, const std::string& from_address = "127.0.0.1");
  ~SocketCaller();
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  void Send(std::string_view bytes);
  /// Reads until the bytes received hold text; false on time-out or close.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = ServeSession::kTimeout);
  /// Reads until more than size bytes came in all; false on time-out or close.
  bool WaitForMore(std::size_t size, std::chrono::milliseconds timeout = ServeSession::kTimeout);
  /// Reads until the server closes the connection; false on time-out.
  bool WaitForClose(std::chrono::milliseconds timeout = ServeSession::kTimeout);
  /// Every byte received.
  const std::string& received() const { return received_; }
  bool closed() const { return closed_; }
  void Close();

 private:
  bool Pump(std::chrono::milliseconds wait);
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};

}  // namespace grimbo::testing
