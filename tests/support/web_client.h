// The tests' HTTP and WebSocket clients of the board's web port: Beast's
// synchronous ones on a TCP connection to 127.0.0.1 from an address of the
// test's choosing, every read bounded in time.
#pragma once

#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>
#include <string>

namespace grimbo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

/// The address a request names in Host: 127.0.0.1:port.
inline std::string WebHost(int port) { return "127.0.0.1:" + std::to_string(port); }

/// A connection to 127.0.0.1:port from the address from, whose reads give up
/// after read_timeout; ec says why there is none.
inline tcp::socket ConnectFrom(asio::io_context& io, int port, const std::string& from,
                               beast::error_code& ec,
                               std::chrono::milliseconds read_timeout = std::chrono::seconds(5)) {
  tcp::socket socket(io);
  socket.open(tcp::v4(), ec);
  if (!ec) socket.bind({asio::ip::make_address(from), 0}, ec);
  if (!ec)
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (ec) return socket;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(read_timeout).count();
  timeval tv{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return socket;
}

/// The same from 127.0.0.1; no connection throws.
inline tcp::socket Connect(asio::io_context& io, int port,
                           std::chrono::milliseconds read_timeout = std::chrono::seconds(5)) {
  beast::error_code ec;
  tcp::socket socket = ConnectFrom(io, port, "127.0.0.1", ec, read_timeout);
  if (ec) throw beast::system_error(ec);
  return socket;
}

/// Sends request with Host: host (its body's length set) and reads the answer.
inline http::response<http::string_body> Exchange(tcp::socket& socket,
                                                  http::request<http::string_body> request,
                                                  const std::string& host, beast::error_code& ec) {
  request.set(http::field::host, host);
  request.prepare_payload();
  http::response<http::string_body> response;
  http::write(socket, request, ec);
  if (ec) return response;
  beast::flat_buffer buffer;
  http::read(socket, buffer, response, ec);
  return response;
}

/// A WebSocket client after its handshake on target; error says why it failed.
struct WsClient {
  std::unique_ptr<websocket::stream<tcp::socket>> ws;
  websocket::response_type handshake;
  beast::error_code error;
};

/// The handshake on socket with Origin: origin (none when empty).
inline WsClient OpenWebSocket(tcp::socket socket, int port, const std::string& origin,
                              const std::string& target = "/ws") {
  WsClient client;
  client.ws = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket));
  client.ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
    if (!origin.empty()) r.set(http::field::origin, origin);
  }));
  client.ws->handshake(client.handshake, WebHost(port), target, client.error);
  return client;
}

}  // namespace grimbo::testing
