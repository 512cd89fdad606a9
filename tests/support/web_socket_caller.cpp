// The WebSocket caller's connect and bounded reads.
#include "tests/support/web_socket_caller.h"

#include <cerrno>

namespace grimbo::testing {

// io_ is declared before client_, so it is built first and outlives the socket that uses it.
WebSocketCaller::WebSocketCaller(int port)
    : client_(OpenWebSocket(Connect(io_, port, std::chrono::milliseconds(200)), port,
                            "http://" + WebHost(port))) {
  if (client_.error) throw beast::system_error(client_.error);
  client_.ws->text(true);
}

WebSocketCaller::~WebSocketCaller() { Vanish(); }

void WebSocketCaller::Send(const std::string& keys) { client_.ws->write(asio::buffer(keys)); }

bool WebSocketCaller::Read(std::string& bytes) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  client_.ws->read(buffer, ec);
  bytes += beast::buffers_to_string(buffer.data());
  // A time-out counts as a call still open: it gives true, perhaps with nothing appended.
  return !ec || ec == beast::error::timeout || ec.value() == EAGAIN;
}

void WebSocketCaller::Vanish() {
  // Ignoring the error lets the destructor call this again after a test already has.
  beast::error_code ignored;
  client_.ws->next_layer().close(ignored);
}

}  // namespace grimbo::testing
