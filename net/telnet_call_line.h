// TelnetCallLine: the line of a telnet call of grimbo serve. The server
// negotiates as BBS terminals expect: it WILL ECHO and SGA, BINARY both
// ways, and asks DO NAWS and DO TTYPE; every other option is refused. The
// caller's terminal type (TTYPE IS) and window size (NAWS) are kept for the
// charset and the small-window notice; commands and subnegotiations never
// reach the logon or a module, and 0xFF of the host's output is doubled
// (TelnetFilter). A subnegotiation past libtelnet's bound ends the call.
#pragma once

#include <string>

#include "net/socket_line.h"
#include "node/telnet_filter.h"

namespace grimbo {

class TelnetCallLine final : public SocketLine {
 public:
  TelnetCallLine(int fd, std::chrono::milliseconds stall);

  /// Sends the server's side of the negotiation.
  void Negotiate();

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void WriteLast(std::string_view bytes) override;

  const std::string& terminal_type() const { return terminal_type_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  void OnNegotiation(std::uint8_t command, std::uint8_t option);
  void OnSubnegotiation(std::uint8_t option, std::string_view bytes);

  std::string* reading_ = nullptr;  ///< where the filter's data goes during Read
  bool last_ = false;               ///< sending the last words: no waiting
  std::string terminal_type_;
  bool asked_type_ = false;
  int columns_ = 0;
  int rows_ = 0;
  TelnetFilter filter_;
};

}  // namespace grimbo
