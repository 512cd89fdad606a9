// async_accept in a loop; the accepted socket's descriptor is released to
// the CallServer, which owns it from there.
#include "net/listener.h"

#include <fcntl.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace grimbo {
namespace {

using boost::asio::ip::tcp;

/// The address as the log writes it; an IPv4 caller on an IPv6 socket as IPv4.
std::string AddressText(const tcp::endpoint& peer) {
  const boost::asio::ip::address a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

}  // namespace

std::vector<std::string> AddressList(const std::string& text) {
  std::vector<std::string> list;
  std::string word;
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

Listener::Listener(boost::asio::io_context& io, CallServer& server, const ListenAddress& at,
                   CallProtocol protocol, std::optional<std::vector<std::string>> allow)
    : acceptor_(io), pause_(io), server_(server), protocol_(protocol), allow_(std::move(allow)) {
  const tcp::endpoint endpoint(boost::asio::ip::make_address(at.host), at.port);
  acceptor_.open(endpoint.protocol());
  // Call processes must not inherit the listening socket.
  fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(128);
}

unsigned short Listener::port() const { return acceptor_.local_endpoint().port(); }

void Listener::Close() {
  boost::system::error_code ignored;
  pause_.cancel();
  acceptor_.close(ignored);
}

void Listener::Accept() {
  acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
    if (ec == boost::asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or memory: try again shortly instead of spinning.
      pause_.expires_after(std::chrono::milliseconds(200));
      pause_.async_wait([this](const boost::system::error_code& wait_ec) {
        if (!wait_ec) Accept();
      });
      return;
    }
    {
      boost::system::error_code peer_ec;
      const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
      CallOrigin origin{protocol_, std::string(ProtocolName(protocol_)),
                        peer_ec ? std::string("unknown") : AddressText(peer)};
      socket.set_option(tcp::no_delay(true), peer_ec);
      const int fd = socket.release();
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      if (allow_ && std::find(allow_->begin(), allow_->end(), origin.address) == allow_->end()) {
        server_.Log("Host : refused an rlogin call from " + origin.address +
                    ": not in RloginAllow");
        close(fd);
      } else {
        server_.StartCall(fd, origin);
      }
    }
    Accept();
  });
}

}  // namespace grimbo
