// WebSocketLine: a browser's call, RFC 6455 framing as a stage over the
// line of the call's own socket, in the call's own process. The server has
// answered the upgrade (101) and handed the socket on; from here every byte
// the browser sends is read here and nowhere else.
//
// wslay's event API does the framing: unmasking, fragments, control frames,
// the close handshake. It does no I/O of its own: its reads and writes are
// this line's, so the waits, the stall limit and the line signals are the
// line below's as for every other call. Keys are the payloads of the
// browser's messages (text or binary), at most max_message bytes each; a
// larger one ends the call (close 1009). What the host draws goes out as
// binary messages. A browser that sends no message within logon_timeout of
// the opening is closed (1008), and one that sends nothing at all for
// ping_after is pinged: browsers answer pings by themselves, so one that is
// silent for vanished_after is gone, a hang-up, even when no packet says so.
//
// When the line ends, it sends a close frame whose reason says why in plain
// words, for the page to show: 1001 "the board is going down", 1013 when
// the board turns the call away, otherwise 1000 with the call's farewell
// ("goodbye", or why the board ended the call).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line/terminal.h"

struct wslay_event_context;
struct wslay_event_on_msg_recv_arg;

namespace grimbo {

/// Close codes (RFC 6455, 7.4.1) the board's WebSocket ends with.
enum class WebSocketClose : std::uint16_t {
  kNormal = 1000,         ///< the call ended: a goodbye, or why the board ended it
  kGoingAway = 1001,      ///< the board is going down
  kProtocolError = 1002,  ///< the browser broke the framing
  kPolicy = 1008,         ///< no key within the logon time
  kTooBig = 1009,         ///< a message over the cap
  kTryAgainLater = 1013,  ///< the board turned the call away (busy, locked out)
};

struct WebSocketSetup {
  std::size_t max_message = 4096;
  std::chrono::milliseconds logon_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds ping_after{std::chrono::seconds(30)};
  std::chrono::milliseconds vanished_after{std::chrono::seconds(60)};
  /// How long the end waits for the browser's close in answer to the board's.
  std::chrono::milliseconds close_wait{std::chrono::seconds(1)};
};

/// A close frame's reason is at most this long (the frame's 125 bytes less
/// the code).
inline constexpr std::size_t kMaxCloseReason = 123;

class WebSocketLine final : public Terminal {
 public:
  WebSocketLine(std::unique_ptr<Terminal> below, WebSocketSetup setup = {});
  /// Sends the restore bytes nobody took and the close frame, then waits a
  /// moment for the browser's close in answer.
  ~WebSocketLine() override;
  WebSocketLine(const WebSocketLine&) = delete;
  WebSocketLine& operator=(const WebSocketLine&) = delete;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void WriteLast(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  void WakeOn(int fd) override { below_->WakeOn(fd); }
  std::string Gone() const override;
  bool Local() const override { return false; }
  void SetRestoreBytes(std::string_view bytes) override { restore_ = bytes; }
  std::string TakeRestoreBytes() override;

  /// What the close frame at the end says, when the line is still up then.
  void SetFarewell(WebSocketClose code, std::string reason);

 private:
  using Clock = std::chrono::steady_clock;
  static ssize_t OnRecv(wslay_event_context* ctx, std::uint8_t* buf, std::size_t len, int flags,
                        void* self);
  static ssize_t OnSend(wslay_event_context* ctx, const std::uint8_t* data, std::size_t len,
                        int flags, void* self);
  static void OnMessage(wslay_event_context* ctx, const wslay_event_on_msg_recv_arg* arg,
                        void* self);

  /// Feeds what the browser sent to the framing.
  void Take(std::string raw);
  /// The logon time-out and the pings, at now; how long until the next.
  std::chrono::milliseconds Tend(Clock::time_point now);
  void Queue(std::uint8_t opcode, std::string_view bytes);
  void Flush();
  void Close(WebSocketClose code, std::string_view reason);
  void SetGone(std::string why);

  std::unique_ptr<Terminal> below_;
  WebSocketSetup setup_;
  wslay_event_context* ctx_ = nullptr;
  std::string in_;    ///< received, not yet taken by the framing
  std::string keys_;  ///< message payloads not yet read
  std::string gone_;  ///< the WebSocket itself ended
  std::string restore_;
  WebSocketClose farewell_code_ = WebSocketClose::kNormal;
  std::string farewell_ = "goodbye";
  Clock::time_point opened_;
  Clock::time_point heard_;  ///< the last bytes from the browser
  bool messaged_ = false;    ///< a message came since the opening
  bool pinged_ = false;      ///< a ping is out since heard_
  bool last_ = false;        ///< sending the last words: no waiting
};

/// The bytes of a WebSocket a server turns away at once: text as one
/// binary message, then a close frame with code and reason.
std::string WebSocketRefusal(std::string_view text, WebSocketClose code, std::string_view reason);

}  // namespace grimbo
