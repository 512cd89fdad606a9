// The listener: one acceptor on the server's io_context; each accepted
// connection is an HTTP session of its own.
#include "web/web_server.h"

#include <system_error>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "web/server_impl.h"

namespace grimbo::web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

void Accept(const std::shared_ptr<WebServer::Impl>& server) {
  server->acceptor.async_accept([server](boost::system::error_code ec, tcp::socket socket) {
    if (server->stopped) return;
    if (!ec) StartHttpSession(std::move(socket), server);
    // A failed accept (out of descriptors, a connection reset before it
    // was taken) must not stop the listener.
    Accept(server);
  });
}

}  // namespace

WebServer::WebServer(asio::io_context& io, WebSite& site, StartCall start, WebLimits limits)
    : impl_(std::make_shared<Impl>(io, site, std::move(start), limits)) {}

WebServer::~WebServer() { Stop(); }

void WebServer::Listen(const std::string& address, std::uint16_t port) {
  boost::system::error_code ec;
  const std::string where = (address.empty() ? "*" : address) + ":" + std::to_string(port);
  asio::ip::address ip = address.empty() ? asio::ip::address(asio::ip::address_v6::any())
                                         : asio::ip::make_address(address, ec);
  if (ec) throw std::system_error(ec, "http: not an address: " + where);
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(tcp::endpoint(ip, port).protocol(), ec);
  if (address.empty()) {
    // Every address: IPv6 and IPv4 on one socket, or IPv4 alone on a host
    // without IPv6.
    if (!ec) acceptor.set_option(asio::ip::v6_only(false), ec);
    if (ec) {
      acceptor.close();
      ip = asio::ip::address_v4::any();
      acceptor.open(tcp::v4(), ec);
    }
  }
  const tcp::endpoint endpoint(ip, port);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    acceptor.close();
    throw std::system_error(ec, "http: cannot listen on " + where);
  }
  Accept(impl_);
}

std::uint16_t WebServer::port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void WebServer::Stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
  // Each close unregisters itself; take the list first.
  auto open = std::move(impl_->open);
  for (auto& [id, close] : open) close();
}

}  // namespace grimbo::web
