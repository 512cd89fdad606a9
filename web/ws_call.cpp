// A call over a WebSocket. The browser's messages are the caller's keys and
// go to the call's end of a socket pair; what the call writes goes to the
// browser as binary messages, one at a time, so a slow browser slows the
// call instead of filling memory. Either side closing ends the other: a tab
// that closes, or a browser that vanishes (its pings unanswered), is a
// hang-up for the call.
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "web/request_target.h"
#include "web/server_impl.h"

namespace grimbo::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using local_stream = asio::local::stream_protocol;

constexpr std::size_t kScreenChunk = 16 * 1024;

class WsCall : public std::enable_shared_from_this<WsCall> {
 public:
  WsCall(HeldConnection connection, std::shared_ptr<WebServer::Impl> server)
      : ws_(std::move(connection.socket)),
        peer_(std::move(connection.address)),
        ticket_(std::move(connection.ticket)),
        board_(server->io),
        logon_timer_(server->io),
        server_(std::move(server)) {}
  ~WsCall() { server_->Unregister(id_); }

  void Start(Request request) {
    options_.ice = QueryHas({request.target().data(), request.target().size()}, "ice", "1");
    id_ = server_->Register([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->Drop();
    });

    // Browsers answer pings by themselves: one that is gone is found within
    // a minute even when no packet says so.
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(30);
    timeout.idle_timeout = std::chrono::seconds(60);
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(server_->limits.max_message);
    ws_.binary(true);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code accept_ec) {
      if (!accept_ec) self->Open();
    });
  }

 private:
  void Open() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      return End(websocket::close_code::try_again_later);
    board_.assign(local_stream(), fds[0]);
    // A call from here on: the call server's caps hold it, not the gate's.
    ticket_.Release();
    try {
      server_->start(fds[1], peer_, options_);
    } catch (const std::exception&) {
      return End(websocket::close_code::try_again_later);
    }
    logon_timer_.expires_after(server_->limits.logon_timeout);
    logon_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec && !self->heard_) self->End(websocket::close_code::policy_error);
    });
    ReadBoard();
    ReadBrowser();
  }

  void ReadBoard() {
    board_.async_read_some(asio::buffer(screen_),
                           [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                             if (ec) return self->End(websocket::close_code::normal);
                             self->SendScreen(n);
                           });
  }

  void SendScreen(std::size_t n) {
    ws_.async_write(asio::buffer(screen_.data(), n),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return self->Drop();
                      self->ReadBoard();
                    });
  }

  void ReadBrowser() {
    ws_.async_read(keys_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // Closed, vanished, or a message over the limit (Beast has sent the
      // close frame that says so): the call hangs up.
      if (ec) return self->Drop();
      self->heard_ = true;
      self->logon_timer_.cancel();
      self->SendKeys();
    });
  }

  void SendKeys() {
    asio::async_write(board_, keys_.data(),
                      [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                        self->keys_.consume(n);
                        if (ec) return self->End(websocket::close_code::normal);
                        self->ReadBrowser();
                      });
  }

  /// The call is over (or cannot start): the browser is told why, once.
  void End(websocket::close_code code) {
    CloseBoard();
    if (closing_ || !ws_.is_open()) return;
    closing_ = true;
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) {});
  }

  /// The browser is gone or the server stops: both connections close now.
  void Drop() {
    CloseBoard();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void CloseBoard() {
    beast::error_code ignored;
    logon_timer_.cancel();
    board_.close(ignored);
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::string peer_;  ///< as the listener wrote it
  GateTicket ticket_;
  local_stream::socket board_;
  asio::steady_timer logon_timer_;
  std::shared_ptr<WebServer::Impl> server_;
  beast::flat_buffer keys_;
  std::array<char, kScreenChunk> screen_{};
  WebCallOptions options_;
  std::uint64_t id_ = 0;
  bool heard_ = false;
  bool closing_ = false;
};

}  // namespace

void StartWebSocketCall(HeldConnection connection, Request request,
                        std::shared_ptr<WebServer::Impl> server) {
  auto call = std::make_shared<WsCall>(std::move(connection), server);
  call->Start(std::move(request));
}

}  // namespace grimbo::web
