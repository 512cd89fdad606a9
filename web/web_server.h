// WebServer: the board's HTTP and WebSocket side on the server's event loop
// (Boost.Beast over the io_context that grimbo serve runs). It listens for
// nothing itself: net/'s Listener accepts, caps and hands it connections.
// GET requests are answered by the WebSite on a thread of the server's own,
// never on the loop; a WebSocket on /ws from the
// board's own pages becomes an ordinary call of the board, its bytes pumped
// between the WebSocket and one end of a socket pair whose other end the
// call gets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "net/listener.h"
#include "web/web_site.h"

namespace grimbo::web {

/// What the browser asked of its call.
struct WebCallOptions {
  bool ice = false;  ///< bit 7 of a colour as bright background, not blink
};

/// Starts an ordinary call of the board on fd, one end of a connected stream
/// socket pair carrying the caller's bytes (UTF-8 screen out, keys in); it
/// owns fd from then on. peer is the browser's address.
using StartCall =
    std::function<void(int fd, const std::string& peer, const WebCallOptions& options)>;

struct WebLimits {
  /// A WebSocket that sends nothing for this long after it opens is closed,
  /// as a telnet caller who sends nothing at the logon prompt is.
  std::chrono::milliseconds logon_timeout{std::chrono::seconds(60)};
  /// The largest WebSocket message a browser may send (keys, a paste).
  std::size_t max_message = 4096;
  /// The largest request head, and how long a request may take to arrive.
  std::size_t max_request_head = 8192;
  std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
};

class WebServer {
 public:
  WebServer(boost::asio::io_context& io, WebSite& site, StartCall start, WebLimits limits = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  /// Serves HTTP on a connection the listener accepted and admitted.
  void Serve(HeldConnection connection);
  /// Closes every open connection; their calls see a hang-up. Connections
  /// served after it are closed at once.
  void Stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace grimbo::web
