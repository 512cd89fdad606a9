// TelnetLine: telnet (RFC 854) as a stage over a line that carries it, for
// a door handed a board's socket and for a telnet call of grimbo serve.
//
// Keys are read from the line below through a TelnetFilter, so commands and
// negotiations never reach the logon or a module and an Enter is one CR;
// what the host draws goes out with every 0xFF doubled. A passthrough line
// answers no negotiation and so leaves the modes the board set up as they
// are. A server line negotiates as BBS terminals expect: it WILL ECHO and
// SGA, BINARY both ways, and asks DO NAWS and DO TTYPE; every other option
// is refused. The caller's terminal type (TTYPE IS) and window size (NAWS)
// are kept for the charset and the small-window notice. A subnegotiation
// past libtelnet's bound is dropped whole.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "line/telnet_filter.h"
#include "line/terminal.h"

namespace grimbo {

enum class TelnetRole {
  kPassthrough,  ///< a door on a board's connection
  kServer,       ///< a telnet call of grimbo serve
};

class TelnetLine final : public Terminal {
 public:
  TelnetLine(std::unique_ptr<Terminal> below, TelnetRole role);
  /// Sends the restore bytes nobody took, through the stream.
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  /// Sends the server's side of the negotiation (a server line).
  void Negotiate();
  /// Waits for the caller's client to name its terminal, so the charset is
  /// known before the first prompt: at most most, or once_agreed when the
  /// client has agreed to TTYPE. Keys typed meanwhile are kept for Read. A
  /// client that refuses TTYPE (libtelnet reports no answer to our own
  /// request) or speaks no telnet costs most.
  void AwaitTerminalType(std::chrono::milliseconds most, std::chrono::milliseconds once_agreed);

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void WriteLast(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override { below_->Sleep(time); }
  void WakeOn(int fd) override { below_->WakeOn(fd); }
  std::string Gone() const override;
  bool Local() const override { return false; }
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }
  std::string TakeRestoreBytes() override;

  const std::string& terminal_type() const { return terminal_type_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  TelnetCallbacks Callbacks();
  void OnNegotiation(std::uint8_t command, std::uint8_t option);
  void OnSubnegotiation(std::uint8_t option, std::string_view bytes);

  std::unique_ptr<Terminal> below_;
  TelnetRole role_;
  std::string gone_;  ///< the stream itself broke
  std::string restore_;
  std::string* reading_ = nullptr;  ///< where the filter's data goes during Read
  bool last_ = false;               ///< sending the last words: no waiting
  std::string terminal_type_;
  bool asked_type_ = false;
  bool type_settled_ = false;  ///< TTYPE IS came
  std::string held_;           ///< keys that came while the type was awaited
  int columns_ = 0;
  int rows_ = 0;
  TelnetFilter filter_;
};

}  // namespace grimbo
