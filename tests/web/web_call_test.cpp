// The WebSocket behind /play: only the board's own pages may open a call;
// the call is handed the browser's own socket just after the 101, frames
// and all (its line is the call process's, tested in tests/line); bytes
// sent before the answer refuse the call; stopping the web closes its own
// connections and leaves the calls to the call server.
#include <boost/asio/write.hpp>
#include <future>
#include <string>

#include "line/fd_line.h"
#include "line/websocket_line.h"

#include "tests/web/web_fixture.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;

class WebCallTest : public WebFixture {};

TEST_F(WebCallTest, OnlyTheBoardsOwnPagesOpenACall) {
  StartServer();
  struct Case {
    std::string origin;
    bool opens;
  };
  // clang-format off
  const Case cases[] = {
      {"", false},
      {"http://evil.example", false},
      {"http://127.0.0.1:1", false},
      {"null", false},
      {"http://127.0.0.1:" + std::to_string(port_) + ".evil.example", false},
      {Origin(), true},
      {"HTTPS://127.0.0.1:" + std::to_string(port_), true},
  };
  // clang-format on
  for (const Case& c : cases) {
    WsClient client = OpenWebSocket(c.origin);
    if (!c.opens) {
      EXPECT_EQ(client.error, websocket::error::upgrade_declined) << c.origin;
      continue;
    }
    ASSERT_FALSE(client.error) << c.origin << ": " << client.error.message();
    auto call = NextCall();
    ASSERT_TRUE(call) << c.origin;
  }
  {
    // A refused browser started no call.
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(calls_.empty());
  }
  // and was told why.
  http::request<http::string_body> upgrade{http::verb::get, "/ws", 11};
  upgrade.set(http::field::connection, "Upgrade");
  upgrade.set(http::field::upgrade, "websocket");
  upgrade.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  upgrade.set(http::field::sec_websocket_version, "13");
  upgrade.set(http::field::origin, "http://evil.example");
  const auto refused = Request(upgrade);
  EXPECT_EQ(refused.result_int(), 403);
  EXPECT_EQ(refused.body(), "Calls only from this board's own pages\n");
}

TEST_F(WebCallTest, TheCallGetsTheBrowsersOwnSocketAfterTheAnswer) {
  StartServer();
  WsClient client = OpenWebSocket(Origin(), "/ws?ice=1");
  ASSERT_FALSE(client.error) << client.error.message();
  auto call = NextCall();
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->options().ice);
  std::future<beast::error_code> closing;
  {
    // The call process's line on the descriptor it was given: the frames are
    // the browser's own, nothing in between.
    WebSocketLine line(std::make_unique<FdLine>(call->fd(), LineSetup{.served = true}));
    const std::string screen = "\x1b[2J\x1b[1;1H\xe2\x96\x88 Name: ";
    line.Write(screen);
    beast::flat_buffer buffer;
    client.ws->read(buffer);
    EXPECT_TRUE(client.ws->got_binary());
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), screen);
    client.ws->text(true);
    client.ws->write(asio::buffer(std::string("Bob\r")));
    std::string keys;
    for (int i = 0; i < 40 && keys.size() < 4 && line.Read(keys, 50ms); ++i) {
    }
    EXPECT_EQ(keys, "Bob\r");
    line.SetFarewell(WebSocketClose::kNormal, "idle time-out");
    closing = std::async(std::launch::async, [&client] {
      beast::flat_buffer rest;
      beast::error_code ec;
      client.ws->read(rest, ec);
      return ec;
    });
  }
  call->Close();
  EXPECT_EQ(closing.get(), websocket::error::closed);
  EXPECT_EQ(client.ws->reason().code, websocket::close_code::normal);
  EXPECT_EQ(std::string(client.ws->reason().reason.data(), client.ws->reason().reason.size()),
            "idle time-out");

  auto plain = OpenWebSocket(Origin());
  ASSERT_FALSE(plain.error);
  EXPECT_FALSE(NextCall()->options().ice);
}

TEST_F(WebCallTest, FramesBeforeTheAnswerAreRefusedNotLost) {
  StartServer();
  tcp::socket socket = Connect();
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: " + Host() + "\r\nOrigin: " + Origin() +
      "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  // A masked text frame "k" in the same write as the request.
  asio::write(socket, asio::buffer(upgrade + std::string("\x81\x81\x01\x02\x03\x04\x6a", 7)));
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  EXPECT_EQ(response.result_int(), 400);
  EXPECT_EQ(response.body(), "Frames came before the upgrade was answered\n");
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(WebCallTest, StoppingTheServerClosesItsConnectionsNotTheCalls) {
  StartServer();
  WsClient client = OpenWebSocket(Origin());
  ASSERT_FALSE(client.error);
  auto call = NextCall();
  ASSERT_TRUE(call);
  tcp::socket idle = Connect();  // a keep-alive connection between requests
  OnLoop([this] { server_->Stop(); });
  char byte;
  beast::error_code ec;
  idle.read_some(asio::buffer(&byte, 1), ec);
  EXPECT_EQ(ec, asio::error::eof);
  // The call is the call process's: the server's going down reaches it as
  // a signal, not through the web.
  call->Write(WebSocketRefusal("still on", WebSocketClose::kGoingAway, "the board is going down"));
  beast::flat_buffer buffer;
  client.ws->read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "still on");
}

}  // namespace
}  // namespace grimbo::testing
