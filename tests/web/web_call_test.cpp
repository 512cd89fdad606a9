// The WebSocket behind /play: only the board's own pages may open a call,
// bytes pass both ways unchanged, and every way a call can end (the board
// hangs up, the browser closes or vanishes, a message over the limit, no
// logon in time, the server stopping) ends the other side too.
#include <string>

#include "tests/web/web_fixture.h"

namespace grimbo::testing {
namespace {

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

TEST_F(WebCallTest, BytesPassBothWaysUntilTheBoardHangsUp) {
  StartServer();
  WsClient client = OpenWebSocket(Origin(), "/ws?ice=1");
  ASSERT_FALSE(client.error) << client.error.message();
  auto call = NextCall();
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->options().ice);

  const std::string screen = "\x1b[2J\x1b[1;1H\xe2\x96\x88 Name: ";  // a UTF-8 block glyph too
  call->Write(screen);
  beast::flat_buffer buffer;
  std::string got;
  while (got.size() < screen.size()) {
    client.ws->read(buffer);
    EXPECT_TRUE(client.ws->got_binary());
    got += beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
  }
  EXPECT_EQ(got, screen);

  client.ws->text(true);
  client.ws->write(asio::buffer(std::string("Bob\r\x1b[A")));
  EXPECT_EQ(call->Read(7), "Bob\r\x1b[A");

  call->Close();
  beast::error_code ec;
  client.ws->read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(client.ws->reason().code, websocket::close_code::normal);

  auto plain = OpenWebSocket(Origin());
  ASSERT_FALSE(plain.error);
  EXPECT_FALSE(NextCall()->options().ice);
}

TEST_F(WebCallTest, AMessageOverTheLimitEndsTheCall) {
  web::WebLimits limits;
  limits.max_message = 1000;
  StartServer(limits);
  WsClient client = OpenWebSocket(Origin());
  ASSERT_FALSE(client.error);
  auto call = NextCall();
  ASSERT_TRUE(call);
  client.ws->write(asio::buffer(std::string(1000, 'k')));
  EXPECT_EQ(call->Read(1000), std::string(1000, 'k'));

  client.ws->write(asio::buffer(std::string(1001, 'k')));
  beast::flat_buffer buffer;
  beast::error_code ec;
  client.ws->read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(client.ws->reason().code, websocket::close_code::too_big);
  EXPECT_TRUE(call->HungUp());
}

TEST_F(WebCallTest, ABrowserThatVanishesIsAHangUp) {
  StartServer();
  WsClient client = OpenWebSocket(Origin());
  ASSERT_FALSE(client.error);
  auto call = NextCall();
  ASSERT_TRUE(call);
  call->Write("Name: ");
  // The tab is gone: no close frame, the connection just drops.
  beast::error_code ignored;
  client.ws->next_layer().close(ignored);
  EXPECT_TRUE(call->HungUp());
}

TEST_F(WebCallTest, ACallThatSendsNothingInTimeIsClosed) {
  web::WebLimits limits;
  limits.logon_timeout = std::chrono::milliseconds(300);
  StartServer(limits);
  WsClient silent = OpenWebSocket(Origin());
  ASSERT_FALSE(silent.error);
  auto silent_call = NextCall();
  WsClient typing = OpenWebSocket(Origin());
  ASSERT_FALSE(typing.error);
  auto typing_call = NextCall();
  ASSERT_TRUE(silent_call && typing_call);
  typing.ws->write(asio::buffer(std::string("B")));

  beast::flat_buffer buffer;
  beast::error_code ec;
  silent.ws->read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(silent.ws->reason().code, websocket::close_code::policy_error);
  EXPECT_TRUE(silent_call->HungUp());

  // The caller who typed is still connected after the time-out.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  typing_call->Write("ok");
  typing.ws->read(buffer, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "ok");
}

TEST_F(WebCallTest, StoppingTheServerHangsUpEveryCall) {
  StartServer();
  WsClient client = OpenWebSocket(Origin());
  ASSERT_FALSE(client.error);
  auto call = NextCall();
  ASSERT_TRUE(call);
  OnLoop([this] { server_->Stop(); });
  EXPECT_TRUE(call->HungUp());
  beast::flat_buffer buffer;
  beast::error_code ec;
  client.ws->read(buffer, ec);
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace grimbo::testing
