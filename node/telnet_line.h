// TelnetLine: the caller's line over a socket that carries a telnet stream,
// for a door handed a board's socket and for the host of a network call.
//
// Keys are read from the socket through a TelnetFilter, so commands and
// negotiations never reach a module and an Enter is one CR; what the host
// draws goes out with every 0xFF doubled. In passthrough (no options) it
// answers no negotiation and so leaves the modes the board set up as they
// are; with options it negotiates them as a server. The socket is the
// caller's: TelnetLine neither closes it nor changes its flags.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "node/telnet_filter.h"
#include "node/terminal.h"

namespace grimbo {

class TelnetLine final : public Terminal {
 public:
  /// How long a write may make no progress before the caller counts as gone.
  static constexpr std::chrono::seconds kWriteStall{60};

  explicit TelnetLine(int fd, std::vector<TelnetOption> options = {});
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  std::string Gone() const override { return gone_; }
  bool Local() const override { return false; }
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }

  /// The stream's filter, for a server's own negotiation.
  TelnetFilter& Filter() { return filter_; }

 private:
  void SendRaw(std::string_view bytes);

  int fd_;
  std::string gone_;
  std::string restore_;
  std::string* reading_ = nullptr;  ///< where the filter's data goes during Read
  TelnetFilter filter_;
};

}  // namespace grimbo
