// TelnetCaller: a terminal program's side of a telnet call, over libtelnet:
// it names its terminal ANSI, says its window is 80x25 and lets the board
// echo, so the board greets it at once instead of waiting out a client that
// never answers the negotiation. Bytes of the screen in, keys out, every
// wait bounded.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace grimbo::testing {

class TelnetCaller {
 public:
  /// Connects to 127.0.0.1:port; throws on failure.
  explicit TelnetCaller(int port);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  void Send(std::string_view keys);
  /// Reads until the screen's bytes since the last Forget hold text; false
  /// on time-out or hang-up.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  /// Reads what comes within timeout (one read of the socket); false on
  /// time-out or hang-up.
  bool Read(std::chrono::milliseconds timeout);
  /// The screen's bytes since the last Forget.
  const std::string& received() const { return received_; }
  /// Drops what came so far, so a later WaitFor sees only what follows.
  void Forget() { received_.clear(); }

 private:
  static void Event(telnet_t* telnet, telnet_event_t* event, void* self);

  int fd_ = -1;
  telnet_t* telnet_ = nullptr;
  bool failed_ = false;
  std::string received_;
};

}  // namespace grimbo::testing
