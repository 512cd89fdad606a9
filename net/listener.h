// Listener: one listening socket of grimbo serve on the server's io_context.
// It only accepts: each connection goes to the CallServer with its origin,
// and an RLogin connection from an address RloginAllow does not list is
// closed at once, logged.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/call_server.h"
#include "net/listen_address.h"

namespace grimbo {

class Listener {
 public:
  /// Binds and listens at once, so a port that is taken fails the start
  /// (boost::system::system_error) before anything else happens. With allow
  /// set, only those addresses may call.
  Listener(boost::asio::io_context& io, CallServer& server, const ListenAddress& at,
           CallProtocol protocol, std::optional<std::vector<std::string>> allow = std::nullopt);

  void Start() { Accept(); }
  void Close();
  /// The port bound (useful with port 0).
  unsigned short port() const;

 private:
  void Accept();

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer pause_;  ///< after a failed accept (no descriptors left)
  CallServer& server_;
  CallProtocol protocol_;
  std::optional<std::vector<std::string>> allow_;
};

/// The addresses of an RloginAllow text (split by commas and blanks).
std::vector<std::string> AddressList(const std::string& text);

}  // namespace grimbo
