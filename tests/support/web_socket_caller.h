// WebSocketCaller: the /play page's side of a call, on the tests' WebSocket
// client with the board's own Origin as a browser sends it: keys out as
// text frames, the screen's bytes in, every read bounded.
#pragma once

#include <string>

#include "tests/support/web_client.h"

namespace grimbo::testing {

class WebSocketCaller {
 public:
  /// Opens /ws on 127.0.0.1:port; throws on failure.
  explicit WebSocketCaller(int port);
  ~WebSocketCaller();
  WebSocketCaller(const WebSocketCaller&) = delete;
  WebSocketCaller& operator=(const WebSocketCaller&) = delete;

  void Send(const std::string& keys);
  /// Appends what one frame brings within 200 ms; false once the call ended.
  bool Read(std::string& bytes);
  /// The tab is gone: no close frame, the connection just drops.
  void Vanish();

 private:
  asio::io_context io_;
  WsClient client_;
};

}  // namespace grimbo::testing
