// The insides of WebServer shared by its connection types: the settings, and the list of open
// connections that Stop closes. Beast and Asio stay in the web room's sources, out of WebServer's
// header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http.hpp>

#include "web/web_server.h"

namespace grimbo {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

struct WebServer::Impl {
  Impl(boost::asio::io_context& io_context, WebSite& web_site, StartCall start_call,
       WebLimits web_limits)
      : io(io_context), site(web_site), start(std::move(start_call)), limits(web_limits) {}

  /// Keeps close as the way to end one open connection; the id unregisters it.
  std::uint64_t Register(std::function<void()> close) {
    open.emplace(++last_id, std::move(close));
    return last_id;
  }
  void Unregister(std::uint64_t id) { open.erase(id); }

  boost::asio::io_context& io;
  /// The one thread that makes pages: WebSite is asked by it alone, so it
  /// needs no lock; the sockets, the caps and the hand-over of a call stay
  /// on io.
  boost::asio::thread_pool pages{1};
  WebSite& site;
  StartCall start;
  WebLimits limits;
  std::map<std::uint64_t, std::function<void()>> open;
  std::uint64_t last_id = 0;
  bool stopped = false;
};

/// Serves HTTP requests on a new connection until it closes.
void StartHttpSession(HeldConnection connection, std::shared_ptr<WebServer::Impl> server);

/// Accepts the WebSocket that request asks for on the connection (its Origin
/// already checked) and runs the call behind it.
void StartWebSocketCall(HeldConnection connection, const Request& request,
                        std::shared_ptr<WebServer::Impl> server);

}  // namespace grimbo
