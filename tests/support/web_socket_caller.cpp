// The WebSocket caller's connect and bounded reads.
#include "tests/support/web_socket_caller.h"

#include <sys/socket.h>

#include <cerrno>

#include <boost/beast/core.hpp>

namespace grimbo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

WebSocketCaller::WebSocketCaller(int port) : ws_(io_) {
  ws_.next_layer().connect(
      {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  timeval tv{0, 200000};
  ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  ws_.set_option(websocket::stream_base::decorator(
      [host](websocket::request_type& r) { r.set(beast::http::field::origin, "http://" + host); }));
  ws_.handshake(host, "/ws");
  ws_.text(true);
}

WebSocketCaller::~WebSocketCaller() { Vanish(); }

void WebSocketCaller::Send(const std::string& keys) { ws_.write(asio::buffer(keys)); }

bool WebSocketCaller::Read(std::string& bytes) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  ws_.read(buffer, ec);
  bytes += beast::buffers_to_string(buffer.data());
  return !ec || ec == beast::error::timeout || ec.value() == EAGAIN;
}

void WebSocketCaller::Vanish() {
  beast::error_code ignored;
  ws_.next_layer().close(ignored);
}

}  // namespace grimbo::testing
