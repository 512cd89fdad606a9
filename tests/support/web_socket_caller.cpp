// The WebSocket caller's connect and bounded reads.
#include "tests/support/web_socket_caller.h"

#include <cerrno>
#include <chrono>

namespace grimbo::testing {

WebSocketCaller::WebSocketCaller(int port)
    : call_(OpenWebSocket(Connect(io_, port, std::chrono::milliseconds(200)), port,
                          "http://" + WebHost(port))) {
  if (call_.error) throw beast::system_error(call_.error);
  call_.ws->text(true);
}

WebSocketCaller::~WebSocketCaller() { Vanish(); }

void WebSocketCaller::Send(const std::string& keys) { call_.ws->write(asio::buffer(keys)); }

bool WebSocketCaller::Read(std::string& bytes) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  call_.ws->read(buffer, ec);
  bytes += beast::buffers_to_string(buffer.data());
  return !ec || ec == beast::error::timeout || ec.value() == EAGAIN;
}

void WebSocketCaller::Vanish() {
  beast::error_code ignored;
  call_.ws->next_layer().close(ignored);
}

}  // namespace grimbo::testing
