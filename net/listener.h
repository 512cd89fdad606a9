// Listener: one listening socket of grimbo serve on the server's io_context,
// the one way every protocol's connections come in (telnet, SSH, RLogin and
// HTTP alike). It only accepts: each connection is close-on-exec, has
// TCP_NODELAY, and carries its caller's address as one text (an IPv4 caller
// on a dual-stack socket as IPv4), so the caps and the lock-out count one
// address once whatever it calls with. A failed accept (no descriptors
// left) pauses the listener instead of spinning.
//
// A call's connection (CallRoute) is a call at once: it goes to the
// CallServer, whose caps hold calls; an RLogin connection from an address
// RloginAllow does not list is refused. A connection that is held before it
// becomes a call (HeldRoute: HTTP) is admitted by the ConnectionGate first,
// and one over its caps is closed at once. Before either, a connection from
// a banned address is closed unread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/ban_gate.h"
#include "net/call_server.h"
#include "net/connection_gate.h"
#include "net/listen_address.h"
#include "net/refusal_log.h"
#include "net/server_metrics.h"

namespace grimbo {

/// An accepted connection that is not yet a call, with its place under the
/// caps; dropping it closes the connection and gives the place back.
struct HeldConnection {
  boost::asio::ip::tcp::socket socket;
  std::string address;  ///< the caller's address as the log shows it
  GateTicket ticket;
};

struct CallRoute {
  CallServer* server;
  CallProtocol protocol;
  /// With a list, only those addresses may call.
  std::optional<std::vector<std::string>> allow;
};

struct HeldRoute {
  ConnectionGate* gate;
  std::string name;  ///< the protocol's name in the log: "http"
  std::function<void(HeldConnection)> serve;
};

class Listener {
 public:
  /// How long a listener waits after an accept failed for want of
  /// descriptors or memory.
  static constexpr std::chrono::milliseconds kPause{200};

  /// Binds and listens at once, so a port that is taken fails the start
  /// (boost::system::system_error) before anything else happens. "::" is
  /// every address, IPv6 and IPv4 alike.
  Listener(boost::asio::io_context& io, const ListenAddress& at,
           std::variant<CallRoute, HeldRoute> route, RefusalLog& refusals);

  void Start() { Wait(); }
  /// The addresses a call route takes calls from from now on (RloginAllow
  /// reloaded); nothing for a held route.
  void SetAllow(std::optional<std::vector<std::string>> allow) {
    if (auto* call = std::get_if<CallRoute>(&route_)) call->allow = std::move(allow);
  }
  /// Connections from an address bans lists are closed at once, logged.
  void SetBans(BanGate* bans) { bans_ = bans; }
  void Close();
  /// Where its refusals are counted for /metrics.
  void SetMetrics(ServerMetrics* metrics) { metrics_ = metrics; }
  /// The port bound (useful with port 0).
  unsigned short port() const;

 private:
  void Wait();
  void Pause();
  void Take(int fd, const boost::asio::ip::tcp::endpoint& peer);

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer pause_;
  std::variant<CallRoute, HeldRoute> route_;
  RefusalLog& refusals_;
  ServerMetrics* metrics_ = nullptr;
  BanGate* bans_ = nullptr;
};

/// The address as the log writes it; an IPv4 caller on an IPv6 socket as IPv4.
std::string AddressText(const boost::asio::ip::tcp::endpoint& peer);

/// The addresses of an RloginAllow text (split by commas and blanks).
std::vector<std::string> AddressList(const std::string& text);

}  // namespace grimbo
