// The /ws upgrade: Beast writes the 101 answer on the connection (the
// request is read and checked already), then the TCP socket itself goes to
// the call server as a "web" call. Nothing of the browser's is read here:
// its frames are the call process's to read (line/websocket_line).
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "web/request_target.h"
#include "web/server_impl.h"

namespace grimbo {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

class WsUpgrade : public std::enable_shared_from_this<WsUpgrade> {
 public:
  WsUpgrade(HeldConnection connection, std::shared_ptr<WebServer::Impl> server)
      : ws_(std::move(connection.socket)),
        address_(std::move(connection.address)),
        ticket_(std::move(connection.ticket)),
        server_(std::move(server)) {}
  ~WsUpgrade() { server_->Unregister(id_); }

  void Start(const Request& request) {
    options_.ice = QueryHas({request.target().data(), request.target().size()}, "ice", "1");
    id_ = server_->Register([weak = weak_from_this()] {
      if (auto self = weak.lock()) beast::get_lowest_layer(self->ws_).close();
    });
    websocket::stream_base::timeout timeout =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.handshake_timeout = server_->limits.request_timeout;
    ws_.set_option(timeout);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Hand();
    });
  }

 private:
  void Hand() {
    server_->Unregister(std::exchange(id_, 0));
    const int fd = beast::get_lowest_layer(ws_).release_socket().release();
    // A call from here on: the call server's caps hold it, not the gate's.
    ticket_.Release();
    server_->start(fd, address_, options_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::string address_;  ///< as the listener wrote it
  GateTicket ticket_;
  std::shared_ptr<WebServer::Impl> server_;
  WebCallOptions options_;
  std::uint64_t id_ = 0;
};

}  // namespace

void StartWebSocketCall(HeldConnection connection, const Request& request,
                        std::shared_ptr<WebServer::Impl> server) {
  std::make_shared<WsUpgrade>(std::move(connection), std::move(server))->Start(request);
}

}  // namespace grimbo
