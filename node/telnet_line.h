// TelnetLine: the caller's line over a socket that carries a telnet stream,
// for a door handed a board's socket and for the host of a network call.
//
// Keys are read from the socket through a TelnetFilter, so commands and
// negotiations never reach a module and an Enter is one CR; what the host
// draws goes out with every 0xFF doubled. In passthrough (no options) it
// answers no negotiation and so leaves the modes the board set up as they
// are; with options it negotiates them as a server. Output that makes no
// progress for the stall time is a hang-up, and SIGHUP, SIGINT and SIGTERM
// end the call (LineSignals, one line at a time per process). The socket is
// the caller's: TelnetLine neither closes it nor changes its flags.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "node/fd_write.h"
#include "node/line_signals.h"
#include "node/telnet_filter.h"
#include "node/terminal.h"

namespace grimbo {

class TelnetLine final : public Terminal {
 public:
  explicit TelnetLine(int fd, std::chrono::milliseconds stall = kDefaultWriteStall,
                      std::vector<TelnetOption> options = {});
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  std::string Gone() const override;
  bool Local() const override { return false; }
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }

  /// The stream's filter, for a server's own negotiation.
  TelnetFilter& Filter() { return filter_; }

 private:
  void SendRaw(std::string_view bytes);

  LineSignals signals_;
  int fd_;
  std::chrono::milliseconds stall_;
  mutable std::string gone_;
  std::string restore_;
  std::string* reading_ = nullptr;  ///< where the filter's data goes during Read
  TelnetFilter filter_;
};

}  // namespace grimbo
