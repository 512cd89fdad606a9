// The connections' owner: each served connection is an HTTP session of its
// own, closed by Stop.
#include "web/web_server.h"

#include "web/server_impl.h"

namespace grimbo {

WebServer::WebServer(boost::asio::io_context& io, WebSite& site, StartCall start, WebLimits limits)
    : impl_(std::make_shared<Impl>(io, site, std::move(start), limits)) {}

WebServer::~WebServer() {
  Stop();
  // The site is the owner's and goes after this: no page may be making.
  impl_->pages.join();
}

void WebServer::Serve(HeldConnection connection) {
  if (impl_->stopped) return;
  StartHttpSession(std::move(connection), impl_);
}

void WebServer::Stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  // Each close unregisters itself; take the list first.
  auto open = std::move(impl_->open);
  for (auto& [id, close] : open) close();
}

}  // namespace grimbo
