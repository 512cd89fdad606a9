// wslay reads through OnRecv, which hands it what the line below gave and
// then says "would block", and writes through OnSend into the line below;
// so one Read is one bounded wait of the line below, however many frames
// the bytes hold.
#include "line/websocket_line.h"

#include <wslay/wslay.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "line/fd_line.h"

namespace grimbo {
namespace {

// Read lets Tend run the time-outs, waits on the line below and gives the bytes to Take, which
// runs the framing; OnMessage then leaves the payloads in keys_ for Read to hand out. Output is
// queued first and then flushed through OnSend, where last_ decides whether a line already gone
// still gets it. The first reason stored in gone_ stops further Reads and Writes, while WriteLast
// and Close can still send. The destructor sends the close frame if none went out before, and
// frees the framing context last.
constexpr const char* kHungUp = "the caller hung up";

/// A close reason must be UTF-8, at most kMaxCloseReason bytes: ours are
/// plain words, so anything else in one becomes '?'.
std::string Shortened(std::string_view reason) {
  std::string text(reason.substr(0, std::min(reason.size(), kMaxCloseReason)));
  for (char& c : text)
    if (c < 0x20 || c > 0x7e) c = '?';
  return text;
}

// The caller owns the context and must free it. Any failure to set it up is thrown as bad_alloc,
// so a returned context is never null.
wslay_event_context* NewServerContext(const wslay_event_callbacks& callbacks, void* user,
                                      std::size_t max_message) {
  wslay_event_context_ptr ctx = nullptr;
  if (wslay_event_context_server_init(&ctx, &callbacks, user) != 0) throw std::bad_alloc();
  wslay_event_config_set_max_recv_msg_length(ctx, max_message);
  return ctx;
}

}  // namespace

WebSocketLine::WebSocketLine(std::unique_ptr<Terminal> below, WebSocketSetup setup)
    : below_(std::move(below)), setup_(setup), opened_(Clock::now()), heard_(opened_) {
  // The third slot, the mask generator, stays empty because a server sends its frames unmasked.
  const wslay_event_callbacks callbacks{&OnRecv, &OnSend, nullptr,   nullptr,
                                        nullptr, nullptr, &OnMessage};
  ctx_ = NewServerContext(callbacks, this, setup_.max_message);
}

WebSocketLine::~WebSocketLine() {
  // The restore bytes must go before the close frame, after which no more messages can be sent.
  if (!restore_.empty()) WriteLast(restore_);
  const std::string gone = Gone();
  if (gone == kBoardGoingDownReason)
    Close(WebSocketClose::kGoingAway, gone);
  else
    Close(farewell_code_, farewell_);
  wslay_event_context_free(ctx_);
}

void WebSocketLine::SetGone(std::string why) {
  // The first reason stands: whatever fails later as a result doesn't replace it.
  if (gone_.empty()) gone_ = std::move(why);
}

std::string WebSocketLine::Gone() const { return gone_.empty() ? below_->Gone() : gone_; }

std::string WebSocketLine::TakeRestoreBytes() { return std::exchange(restore_, {}); }

void WebSocketLine::SetFarewell(WebSocketClose code, std::string reason) {
  farewell_code_ = code;
  farewell_ = std::move(reason);
}

ssize_t WebSocketLine::OnRecv(wslay_event_context* ctx, std::uint8_t* buf, std::size_t len, int,
                              void* self) {
  std::string& in = static_cast<WebSocketLine*>(self)->in_;
  // Would-block ends wslay_event_recv without an error; a frame cut off here is carried on with
  // the next bytes.
  if (in.empty()) {
    wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
    return -1;
  }
  // What doesn't fit in buf stays in in_ for the next call.
  const std::size_t n = std::min(len, in.size());
  std::memcpy(buf, in.data(), n);
  in.erase(0, n);
  return static_cast<ssize_t>(n);
}

ssize_t WebSocketLine::OnSend(wslay_event_context* ctx, const std::uint8_t* data, std::size_t len,
                              int, void* self) {
  auto* line = static_cast<WebSocketLine*>(self);
  const std::string_view bytes(reinterpret_cast<const char*>(data), len);
  // Last words are reported as sent whatever became of the line, so the framing goes on to the
  // close frame.
  if (line->last_) {
    line->below_->WriteLast(bytes);
  } else if (line->below_->Gone().empty()) {
    line->below_->Write(bytes);
  }
  // Asked after the write, so it catches both a line that was gone before and one that failed just
  // now; the error makes wslay stop sending.
  if (!line->last_ && !line->below_->Gone().empty()) {
    wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
    return -1;
  }
  return static_cast<ssize_t>(len);
}

void WebSocketLine::OnMessage(wslay_event_context*, const wslay_event_on_msg_recv_arg* arg,
                              void* self) {
  auto* line = static_cast<WebSocketLine*>(self);
  // Pings, pongs and closes come here too but are not keys. A pong therefore never sets messaged_,
  // and a browser that only answers pings still meets the logon time-out.
  if (arg->opcode == WSLAY_TEXT_FRAME || arg->opcode == WSLAY_BINARY_FRAME) {
    line->keys_.append(reinterpret_cast<const char*>(arg->msg), arg->msg_length);
    line->messaged_ = true;
  }
}

void WebSocketLine::Take(std::string raw) {
  in_ += raw;
  // Any bytes at all, even part of a frame, end the silence and allow a new ping later.
  heard_ = Clock::now();
  pinged_ = false;
  const int rc = wslay_event_recv(ctx_);
  in_.clear();  // what the framing did not take after an error is not read on
  Flush();      // pongs, and a close in answer
  // A close received is tested first, so an ordinary end counts as a hang-up whatever rc says. The
  // status code below is that of a close already sent, which is why Flush has to come before it.
  if (wslay_event_get_close_received(ctx_))
    SetGone(kHungUp);
  else if (rc != 0 || !wslay_event_get_read_enabled(ctx_))
    SetGone(wslay_event_get_status_code_sent(ctx_) == WSLAY_CODE_MESSAGE_TOO_BIG
                ? "the caller sent a message over " + std::to_string(setup_.max_message) + " bytes"
                : "the caller's WebSocket broke");
}

// With the default times and a browser silent from the start, the first call returns 30001 ms, the
// ping goes out at 30 s, and at 60 s the logon time-out, tested before the vanished one, closes
// the call.
std::chrono::milliseconds WebSocketLine::Tend(Clock::time_point now) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // Counted from the opening, not from heard_, so pongs don't put it off.
  if (!messaged_ && now - opened_ >= setup_.logon_timeout) {
    SetGone("the caller sent nothing in time");
    Close(WebSocketClose::kPolicy, "no key was pressed in time");
    return milliseconds(0);
  }
  if (now - heard_ >= setup_.vanished_after) {
    SetGone(kHungUp);  // a browser that answers no ping is gone
    return milliseconds(0);
  }
  // Sent once per silence, as only new bytes clear pinged_. The vanished time still runs from
  // heard_, which by default leaves 30 s for an answer.
  if (!pinged_ && now - heard_ >= setup_.ping_after) {
    pinged_ = true;
    Queue(WSLAY_PING, "");
    Flush();
  }
  auto next = heard_ + (pinged_ ? setup_.vanished_after : setup_.ping_after);
  if (!messaged_) next = std::min(next, opened_ + setup_.logon_timeout);
  // The cast cuts fractions off, so the extra millisecond keeps Read from waking just before the
  // deadline and going round again for nothing.
  return std::max(milliseconds(1), duration_cast<milliseconds>(next - now) + milliseconds(1));
}

bool WebSocketLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  if (keys_.empty()) {
    const std::chrono::milliseconds until = Tend(Clock::now());
    if (!Gone().empty()) return false;
    std::string raw;
    // The wait may end sooner than asked, with true and no bytes, so that the next Read can ping
    // or time out. The result is not needed, because Gone tells the same below.
    below_->Read(raw, std::min(wait, until));
    if (!raw.empty()) Take(std::move(raw));
  }
  // Keys that came in the same bytes as a close are still handed over, though the result is then
  // false.
  bytes += std::exchange(keys_, {});
  return Gone().empty();
}

void WebSocketLine::Queue(std::uint8_t opcode, std::string_view bytes) {
  const wslay_event_msg message{opcode, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size()};
  wslay_event_queue_msg(ctx_, &message);  // refused only once the close is queued
}

void WebSocketLine::Flush() {
  if (wslay_event_want_write(ctx_)) wslay_event_send(ctx_);
}

void WebSocketLine::Write(std::string_view bytes) {
  if (bytes.empty() || !Gone().empty()) return;
  Queue(WSLAY_BINARY_FRAME, bytes);
  Flush();
}

// Doesn't ask Gone, unlike Write, and flushes even when bytes is empty, so messages still queued
// go out the same way.
void WebSocketLine::WriteLast(std::string_view bytes) {
  last_ = true;
  if (!bytes.empty()) Queue(WSLAY_BINARY_FRAME, bytes);
  Flush();
  last_ = false;
}

void WebSocketLine::Sleep(std::chrono::milliseconds time) { below_->Sleep(time); }

void WebSocketLine::Close(WebSocketClose code, std::string_view reason) {
  Flush();  // the messages queued go before the close, which wslay would send first
  // A close may have gone out already, from Tend or as the framing's answer to the browser's; a
  // second one is not sent.
  if (!wslay_event_get_close_sent(ctx_)) {
    const std::string text = Shortened(reason);
    wslay_event_queue_close(ctx_, static_cast<std::uint16_t>(code),
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    last_ = true;
    Flush();
    last_ = false;
  }
  // The browser answers with its own close; waiting for it (briefly) lets
  // the close frame arrive before the connection ends.
  const auto end = Clock::now() + setup_.close_wait;
  // A close_wait of zero skips the loop. Otherwise the end is checked between reads of up to 100
  // ms, so the wait can run over by about that much.
  while (!wslay_event_get_close_received(ctx_) && below_->Gone().empty() && Clock::now() < end) {
    std::string raw;
    below_->Read(raw, std::chrono::milliseconds(100));
    if (raw.empty()) continue;
    // Take is passed by on purpose: the silence times and the reason no longer matter, only
    // whether the browser's close arrives.
    in_ += raw;
    const int rc = wslay_event_recv(ctx_);
    in_.clear();
    if (rc != 0) break;
  }
}

// Works without a socket: a context of its own writes the frames into a string. It never reads,
// hence no receive callback and a message limit of 0.
std::string WebSocketRefusal(std::string_view text, WebSocketClose code, std::string_view reason) {
  struct Out {
    static ssize_t Send(wslay_event_context*, const std::uint8_t* data, std::size_t len, int,
                        void* self) {
      static_cast<std::string*>(self)->append(reinterpret_cast<const char*>(data), len);
      return static_cast<ssize_t>(len);
    }
  };
  std::string bytes;
  const wslay_event_callbacks callbacks{nullptr, &Out::Send, nullptr, nullptr,
                                        nullptr, nullptr,    nullptr};
  wslay_event_context* ctx = NewServerContext(callbacks, &bytes, 0);
  const wslay_event_msg message{WSLAY_BINARY_FRAME,
                                reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  wslay_event_queue_msg(ctx, &message);
  wslay_event_send(ctx);  // wslay sends a queued control frame first
  const std::string why = Shortened(reason);
  wslay_event_queue_close(ctx, static_cast<std::uint16_t>(code),
                          reinterpret_cast<const std::uint8_t*>(why.data()), why.size());
  wslay_event_send(ctx);
  wslay_event_context_free(ctx);
  return bytes;
}

}  // namespace grimbo
