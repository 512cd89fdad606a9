// The acceptor is waited on for readiness and drained with accept4, a
// bounded number at each wake so the other connections' work goes on; the
// accepted descriptor is close-on-exec from its first moment, so a call
// process started meanwhile can never inherit it.
#include "net/listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace grimbo {
namespace {

using boost::asio::ip::tcp;

/// Connections taken at one wake of the loop.
constexpr int kAcceptsPerWake = 32;

}  // namespace

std::string AddressText(const tcp::endpoint& peer) {
  const boost::asio::ip::address a = peer.address();
  // Without this, one IPv4 caller would have two texts, one from an IPv4 socket and one from a
  // dual-stack socket, and the caps, bans and allow list compare texts.
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

std::vector<std::string> AddressList(const std::string& text) {
  std::vector<std::string> list;
  std::string word;
  // The added blank ends the last word, so nothing is left over after the loop. Separators in a
  // row find word empty and add nothing: "a, b" gives two entries.
  for (char c : text + " ") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!word.empty()) list.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return list;
}

Listener::Listener(boost::asio::io_context& io, const ListenAddress& at,
                   std::variant<CallRoute, HeldRoute> route, RefusalLog& refusals)
    : io_(io), acceptor_(io), pause_(io), route_(std::move(route)), refusals_(refusals) {
  // Only a numeric address gets through: make_address looks up no host names and throws on other
  // text.
  const tcp::endpoint endpoint(boost::asio::ip::make_address(at.host), at.port);
  acceptor_.open(endpoint.protocol());  // Asio opens it close-on-exec
  // Has to come before bind, after which the system no longer lets the option change. A specific
  // IPv6 address does not need it.
  if (endpoint.address().is_v6() && endpoint.address().is_unspecified())
    acceptor_.set_option(boost::asio::ip::v6_only(false));
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(boost::asio::socket_base::max_listen_connections);
  // Lets accept4 answer EAGAIN when the backlog is empty; a blocking accept there would hang the
  // loop for every connection.
  acceptor_.non_blocking(true);
}

unsigned short Listener::port() const { return acceptor_.local_endpoint().port(); }

void Listener::Close() {
  boost::system::error_code ignored;
  // Both pending waits end with an error and their handlers return on it. One already queued as a
  // success finds the acceptor closed. The handlers hold a bare this, so the listener must outlive
  // them.
  pause_.cancel();
  acceptor_.close(ignored);
}

void Listener::Wait() {
  // A wait fires once, so each pass through the handler must arm the next one, by Wait or by
  // Pause, unless the listener is closed.
  acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) {
    if (ec || !acceptor_.is_open()) return;
    // With 40 connections waiting, one wake takes 32. The socket is still readable, so the next
    // wait fires at once for the other 8, after other handlers had their turn.
    for (int i = 0; i < kAcceptsPerWake; ++i) {
      tcp::endpoint peer;
      socklen_t size = static_cast<socklen_t>(peer.capacity());
      const int fd = accept4(acceptor_.native_handle(), peer.data(), &size, SOCK_CLOEXEC);
      if (fd >= 0) {
        peer.resize(size);
        Take(fd, peer);
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // That one connection went before it was taken; the next may be fine.
      if (errno == ECONNABORTED || errno == EPROTO || errno == EINTR || errno == EPERM) continue;
      // Out of descriptors or memory: the backlog waits a moment.
      return Pause();
    }
    Wait();
  });
}

void Listener::Pause() {
  // The backlog keeps the socket readable, so waiting on it again at once would fire immediately
  // and fail the same way.
  pause_.expires_after(kPause);
  pause_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec && acceptor_.is_open()) Wait();
  });
}

void Listener::Take(int accepted, const tcp::endpoint& peer) {
  // Owns the descriptor until it is released below, so each refusal closes the connection just by
  // returning.
  UniqueFd fd(accepted);
  const int on = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const std::string address = AddressText(peer);
  // Bans come before both routes, so a banned address takes no ticket and starts no call.
  if (bans_) {
    if (const std::optional<std::string> ban = bans_->Banned(address)) {
      const std::string name = std::holds_alternative<CallRoute>(route_)
                                   ? std::string(ProtocolName(std::get<CallRoute>(route_).protocol))
                                   : std::get<HeldRoute>(route_).name;
      if (metrics_) metrics_->Refused(Refusal::kBanned);
      refusals_.Refused("Host : refused " + address + " (" + name + "): banned by " + *ban);
      return;
    }
  }
  if (auto* call = std::get_if<CallRoute>(&route_)) {
    const CallOrigin origin{call->protocol, address};
    // No list lets every address in; an empty list lets none in. Entries must match the text
    // AddressText gives, character for character.
    if (call->allow &&
        std::find(call->allow->begin(), call->allow->end(), address) == call->allow->end()) {
      if (metrics_) metrics_->Refused(Refusal::kNotAllowed);
      refusals_.Refused("Host : refused " + std::string(ProtocolInText(origin.protocol)) +
                        " call from " + address + ": not in RloginAllow");
      return;
    }
    call->server->StartCall(fd.Release(), origin);
    return;
  }
  HeldRoute& held = std::get<HeldRoute>(route_);
  // From here each return gives the place back through the ticket's destructor, until the ticket
  // moves into the HeldConnection.
  std::optional<GateTicket> ticket = held.gate->Admit(address);
  if (!ticket) {
    if (metrics_) metrics_->Refused(Refusal::kWebCaps);
    refusals_.Refused("Host : refused an " + held.name + " connection from " + address +
                      ": over the caps of open connections (" +
                      std::to_string(ConnectionGate::kPerAddress) + " an address, " +
                      std::to_string(held.gate->total()) + " in all)");
    return;
  }
  boost::system::error_code ec;
  tcp::socket socket(io_);
  socket.assign(peer.protocol(), fd.get(), ec);
  // A failed assign leaves the descriptor with fd, which closes it. Releasing it before this test
  // would leak it.
  if (ec) return;
  fd.Release();  // the socket owns it now
  held.serve({std::move(socket), address, std::move(*ticket)});
}

}  // namespace grimbo
