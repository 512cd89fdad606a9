// WebServer: the board's HTTP and WebSocket side on the server's event loop
// (Boost.Beast over the io_context that grimbo serve runs). It listens for
// nothing itself: net/'s Listener accepts, caps and hands it connections.
// GET requests are answered by the WebSite on a thread of the server's own,
// never on the loop; a WebSocket on /ws from the board's own pages is
// answered (101) and its socket handed to the call server, so the browser's
// call is an ordinary one in a process of its own and its bytes never pass
// through here again.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "net/listener.h"
#include "web/web_site.h"

namespace grimbo {

/// What the browser asked of its call.
struct WebCallOptions {
  bool ice = false;  ///< bit 7 of a colour as bright background, not blink
};

/// Starts an ordinary call of the board on fd, the browser's TCP socket just
/// after the 101 answer (WebSocket frames from here on); it owns fd from
/// then on. peer is the browser's address as the listener wrote it.
using StartCall =
    std::function<void(int fd, const std::string& peer, const WebCallOptions& options)>;

struct WebLimits {
  /// The largest request head, and how long a request (or the upgrade's
  /// answer) may take.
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

}  // namespace grimbo
