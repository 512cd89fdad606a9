// WebSocketLine over a descriptor line on one end of a socket pair, as a
// browser's call process has it; the test plays the browser on the other
// end with Beast's WebSocket client (the upgrade is answered first by
// Beast's server side, as web/ does, then the socket goes to the line).
#include "line/websocket_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "line/fd_line.h"
#include "line/line_signals.h"

namespace grimbo {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using local = asio::local::stream_protocol;

std::string Reason(const websocket::close_reason& close) {
  return {close.reason.data(), close.reason.size()};
}

/// A browser's WebSocket, upgraded, on one end of a socket pair; the other
/// end's descriptor is the call's.
struct Upgraded {
  Upgraded() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    browser.next_layer().assign(local(), fds[0]);
    std::thread board([this, fd = fds[1]] {
      asio::io_context io;
      websocket::stream<local::socket> ws(io);
      ws.next_layer().assign(local(), fd);
      ws.accept();
      call_fd = ws.next_layer().release();
    });
    browser.handshake("board", "/ws");
    board.join();
    timeval tv{3, 0};
    setsockopt(browser.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Upgraded() { EndCall(); }
  /// The call's process is gone: its end of the connection closes.
  void EndCall() {
    if (call_fd >= 0) close(call_fd);
    call_fd = -1;
  }
  asio::io_context io;
  websocket::stream<local::socket> browser{io};
  int call_fd = -1;
};

class WebSocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  /// A fresh browser and call.
  void Open() {
    pair_.reset();
    pair_ = std::make_unique<Upgraded>();
  }
  websocket::stream<local::socket>& browser() { return pair_->browser; }

  std::unique_ptr<WebSocketLine> Line(WebSocketSetup setup = {}) {
    return std::make_unique<WebSocketLine>(
        std::make_unique<FdLine>(pair_->call_fd, LineSetup{.stall = 2s, .served = true}), setup);
  }
  /// What the line reads within about a second, until it has want bytes.
  static std::string Keys(WebSocketLine& line, std::size_t want) {
    std::string keys;
    for (int i = 0; i < 20 && keys.size() < want && line.Read(keys, 50ms);) ++i;
    return keys;
  }
  /// Reads on until the line is gone, for at most limit.
  static bool GoesWithin(WebSocketLine& line, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string ignored;
    while (std::chrono::steady_clock::now() < end)
      if (!line.Read(ignored, 50ms)) return true;
    return false;
  }
  /// What the browser hears from now until the call's WebSocket closes.
  struct Heard {
    std::string messages;
    beast::error_code ec;
  };
  std::future<Heard> BrowserListens() {
    return std::async(std::launch::async, [this] {
      Heard heard;
      for (int i = 0; i < 100 && !heard.ec; ++i) heard.messages += BrowserReads(heard.ec);
      return heard;
    });
  }
  /// The browser's next message; empty with the error on a close or none.
  std::string BrowserReads(beast::error_code& ec) {
    beast::flat_buffer buffer;
    browser().read(buffer, ec);
    return beast::buffers_to_string(buffer.data());
  }

  std::unique_ptr<Upgraded> pair_;
};

TEST_F(WebSocketLineTest, KeysAndScreenPassFramedBothWays) {
  auto line = Line();
  browser().text(true);
  browser().write(asio::buffer(std::string("Bob\r\x1b[A")));
  // A message in two fragments is one run of keys.
  browser().write_some(false, asio::buffer(std::string("Ver")));
  browser().write_some(true, asio::buffer(std::string("a\r")));
  EXPECT_EQ(Keys(*line, 12), "Bob\r\x1b[AVera\r");

  const std::string screen = "\x1b[2J\x1b[1;1H\xe2\x96\x88 Name: ";  // a UTF-8 block glyph too
  line->Write(screen);
  beast::error_code ec;
  EXPECT_EQ(BrowserReads(ec), screen);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(browser().got_binary());

  // A ping from the browser is answered; the call goes on.
  bool ponged = false;
  browser().control_callback([&](websocket::frame_type kind, beast::string_view) {
    ponged = ponged || kind == websocket::frame_type::pong;
  });
  browser().ping({});
  EXPECT_EQ(Keys(*line, 1), "");
  line->Write("ok");
  EXPECT_EQ(BrowserReads(ec), "ok");
  EXPECT_TRUE(ponged);
  EXPECT_EQ(line->Gone(), "");
}

TEST_F(WebSocketLineTest, TheCloseFrameSaysWhyTheCallEnded) {
  struct Case {
    bool farewell;
    websocket::close_code code;
    std::string reason;
  };
  // clang-format off
  const Case cases[] = {
      {false, websocket::close_code::normal, "goodbye"},
      {true, websocket::close_code::try_again_later, "all nodes are busy"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Open();
    auto heard = BrowserListens();
    {
      auto line = Line();
      line->Write("Goodbye.");
      if (c.farewell) line->SetFarewell(WebSocketClose::kTryAgainLater, c.reason);
    }
    pair_->EndCall();
    const Heard h = heard.get();
    EXPECT_EQ(h.messages, "Goodbye.");
    EXPECT_EQ(h.ec, websocket::error::closed) << h.ec.message();
    EXPECT_EQ(browser().reason().code, c.code);
    EXPECT_EQ(Reason(browser().reason()), c.reason);
  }
}

TEST_F(WebSocketLineTest, TheBoardGoingDownIsTheCloseReason) {
  auto heard = BrowserListens();
  {
    LineSignals signals;
    auto line = Line();
    raise(SIGTERM);
    EXPECT_TRUE(GoesWithin(*line, 1s));
    EXPECT_EQ(line->Gone(), kBoardGoingDownReason);
  }
  { LineSignals fresh; }  // the signal noted is the test's, not the next one's
  pair_->EndCall();
  heard.get();  // the close frame came; the process is gone before the answer
  EXPECT_EQ(browser().reason().code, websocket::close_code::going_away);
  EXPECT_EQ(Reason(browser().reason()), "the board is going down");
}

TEST_F(WebSocketLineTest, AMessageOverTheCapEndsTheCall) {
  WebSocketSetup setup;
  setup.max_message = 1000;
  auto line = Line(setup);
  browser().write(asio::buffer(std::string(1000, 'k')));
  EXPECT_EQ(Keys(*line, 1000), std::string(1000, 'k'));
  browser().write(asio::buffer(std::string(1001, 'k')));
  auto heard = BrowserListens();
  EXPECT_TRUE(GoesWithin(*line, 1s));
  EXPECT_EQ(line->Gone(), "the caller sent a message over 1000 bytes");
  line.reset();
  pair_->EndCall();
  EXPECT_EQ(heard.get().ec, websocket::error::closed);
  EXPECT_EQ(browser().reason().code, websocket::close_code::too_big);
}

TEST_F(WebSocketLineTest, ABrowserThatClosesOrVanishesIsAHangUp) {
  {
    auto line = Line();
    browser().async_close(websocket::close_code::going_away, [](beast::error_code) {});
    pair_->io.run_for(100ms);
    EXPECT_TRUE(GoesWithin(*line, 1s));
    EXPECT_EQ(line->Gone(), "the caller hung up");
  }
  Open();
  auto line = Line();
  browser().next_layer().close();  // the tab is gone: no close frame
  EXPECT_TRUE(GoesWithin(*line, 1s));
  EXPECT_EQ(line->Gone(), "the caller hung up");
}

TEST_F(WebSocketLineTest, SilenceEndsTheCallAndPingsKeepAnAnsweringBrowser) {
  WebSocketSetup setup;
  setup.logon_timeout = 300ms;
  {
    auto heard = BrowserListens();
    auto line = Line(setup);
    EXPECT_TRUE(GoesWithin(*line, 2s));
    EXPECT_EQ(line->Gone(), "the caller sent nothing in time");
    line.reset();
    pair_->EndCall();
    EXPECT_EQ(heard.get().ec, websocket::error::closed);
  }
  EXPECT_EQ(browser().reason().code, websocket::close_code::policy_error);
  EXPECT_EQ(Reason(browser().reason()), "no key was pressed in time");

  // Pinged every 200 ms, gone after 600 ms of silence: a browser that
  // reads answers each ping and stays; one that stopped is gone.
  Open();
  setup.logon_timeout = 10s;
  setup.ping_after = 200ms;
  setup.vanished_after = 600ms;
  auto line = Line(setup);
  browser().write(asio::buffer(std::string("k")));
  std::string message;
  beast::error_code ec;
  std::thread reading([&] { message = BrowserReads(ec); });
  EXPECT_FALSE(GoesWithin(*line, 1500ms)) << line->Gone();
  line->Write("still here");
  reading.join();
  EXPECT_EQ(message, "still here");
  EXPECT_TRUE(GoesWithin(*line, 2s)) << "nobody answers the pings now";
  EXPECT_EQ(line->Gone(), "the caller hung up");
}

TEST(WebSocketRefusalTest, AMessageThenTheClose) {
  Upgraded pair;
  const std::string bytes = WebSocketRefusal("\r\nToo many calls from your address at once.\r\n",
                                             WebSocketClose::kTryAgainLater, std::string(200, 'x'));
  EXPECT_EQ(send(pair.call_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  pair.EndCall();
  websocket::stream<local::socket>& browser = pair.browser;
  beast::flat_buffer buffer;
  beast::error_code ec;
  browser.read(buffer, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(beast::buffers_to_string(buffer.data()),
            "\r\nToo many calls from your address at once.\r\n");
  browser.read(buffer, ec);
  EXPECT_TRUE(ec);  // the close frame came; the server does not wait for the answer
  EXPECT_EQ(browser.reason().code, websocket::close_code::try_again_later);
  EXPECT_EQ(Reason(browser.reason()), std::string(kMaxCloseReason, 'x'));
}

}  // namespace
}  // namespace grimbo
