// CallServer: the calls of grimbo serve. It lives on the server's one
// Boost.Asio io_context, beside the listeners that hand it connections.
//
// Every call runs in a process of its own: the server starts `grimbo
// serve-call` on the connection as soon as it is accepted, and that process
// speaks the protocol (telnet negotiation, the SSH key exchange, the RLogin
// handshake), logs the caller on or signs them up, asks the server for a
// node, and runs the road of a call: GR_CHECK, then GRIMBO, then a goodbye
// line. A hostile byte stream, a slow password hash, a crash, a hang or a
// SIGKILL is that process's alone. The server only accepts, counts calls per
// address, gives out nodes (the lowest free one), counts failed logons
// towards an address's lock-out, reaps the processes and cleans up after a
// call that died (its USERDOES.<node>, its slot of ZEPHOL.ON), logged. A call
// it refuses is logged through the RefusalLog, so a flood of them is a
// summary, not a flood of lines.
//
// A browser's call comes from web/ once it has answered the WebSocket
// upgrade: the TCP socket itself, as protocol "web"; the call's process
// frames the WebSocket (line/websocket_line), so the browser's bytes never
// pass through the server. A web call the server turns away is told so in
// a WebSocket message and a close frame.
#pragma once

#include <sys/types.h>

#include <array>
#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "net/address_guard.h"
#include "net/call_protocol.h"
#include "net/callers_file.h"
#include "net/kept_lockouts.h"
#include "net/node_table.h"
#include "net/refusal_log.h"
#include "net/server_metrics.h"
#include "node/node_call_lock.h"

namespace grimbo {

struct CallOrigin {
  CallProtocol protocol = CallProtocol::kWeb;
  std::string address;  ///< the caller's address as the log shows it
  bool ice = false;     ///< the web's page setting: bit 7 as bright background
};

struct ServerSetup {
  std::string dir;      ///< the system directory
  std::string program;  ///< the grimbo binary each call runs in
  int nodes = 4;
  int max_calls_per_address = 3;
  int sign_ups_per_hour = 3;
  /// Writes one line of the server's log (SYSTEM.LOG as node 0, and stderr).
  std::function<void(std::string_view)> log;
  /// What the server counts for /metrics; its own when none is given.
  ServerMetrics* metrics = nullptr;
};

class CallServer {
 public:
  /// Calls not yet logged on at once, whatever their addresses: each is a
  /// process that may be hashing a password.
  static constexpr std::size_t kMaxLogons = 32;
  /// Of those, at most this many from one address group (AddressGroup), so
  /// one network cannot hold every slot. When every slot is taken, a caller
  /// from a group with fewer ends the oldest logon of the group with the
  /// most: a crowd of slow callers can delay the others, never lock them out.
  static constexpr std::size_t kMaxLogonsPerGroup = 8;
  /// Calls hashing a password at once (Argon2id, 64 MiB each); the others
  /// wait in a queue for their turn.
  static constexpr std::size_t kMaxHashing = 4;
  /// How long calls get to end after the board starts going down.
  static constexpr std::chrono::seconds kStopGrace{8};

  CallServer(boost::asio::io_context& io, ServerSetup setup);
  ~CallServer();
  CallServer(const CallServer&) = delete;
  CallServer& operator=(const CallServer&) = delete;

  /// Starts a call on fd, a connected stream socket; takes fd over (closes
  /// it here in every case). A locked-out address, one with its most calls
  /// on, a full board, or a board going down is told so in one line and
  /// the connection closes.
  void StartCall(int fd, const CallOrigin& origin);

  /// Adds what to run when the board starts going down (a listener closes).
  void OnStop(std::function<void()> stop) { on_stop_.push_back(std::move(stop)); }
  /// The board goes down: the listeners close, every call is told and ends
  /// (its module's clean-up runs and its limits are stored), a call still
  /// there after kStopGrace is killed, and the io_context is stopped.
  void Stop();

  std::size_t Calls() const { return calls_.size(); }
  /// MaxCallsPerAddress of a reloaded BOARD.INI, for the calls that come next.
  void SetMaxCallsPerAddress(int max_calls) { guard_.SetMaxCalls(max_calls); }
  /// SignUpsPerHour of a reloaded BOARD.INI.
  void SetSignUpsPerHour(int per_hour) { setup_.sign_ups_per_hour = per_hour; }
  /// One line of the server's log.
  void Log(std::string_view text) const;
  ServerMetrics& metrics() { return setup_.metrics ? *setup_.metrics : own_metrics_; }
  /// Where refused connections are logged, rate-limited.
  RefusalLog& refusals() { return refusals_; }

 private:
  struct Call {
    pid_t pid = -1;
    CallOrigin origin;
    std::string group;                 ///< AddressGroup of its address
    bool evicted = false;              ///< ended for a caller of a smaller group
    std::optional<std::string> guess;  ///< the lock-out key of a guess being checked
    std::chrono::steady_clock::time_point started;
    int node = 0;
    /// The server's copy of the node's lock, whose descriptor the call has
    /// too: let go when the call is reaped.
    std::unique_ptr<NodeCallLock> node_lock;
    std::string user;
    std::unique_ptr<boost::asio::generic::seq_packet_protocol::socket> control;
    std::array<char, 256> message{};
    boost::asio::socket_base::message_flags flags = 0;
    /// Not yet given a node, and not ended to make room: one of the logons.
    bool LoggingOn() const { return node == 0 && !evicted; }
  };

  void Refuse(UniqueFd fd, const CallOrigin& origin, Refusal reason, std::string_view line,
              std::string_view why);
  /// A refusal counted and logged (summarised when it repeats).
  void NoteRefusal(const CallOrigin& origin, Refusal reason, std::string_view why);
  void ReadControl(pid_t pid);
  void OnMessage(Call& call, std::string_view message);
  void Reap();
  /// The call's turn to hash is over; the next in the queue gets one.
  void EndHashTurn(pid_t pid);
  /// The call's guess, if it has one taken, is checked: the guard lets it go.
  void EndGuess(Call& call);
  void Ended(Call& call, int status);
  /// Calls logging on, of group when one is given.
  std::size_t Logons(const std::string* group = nullptr) const;
  /// Ends the oldest logon of the biggest group when it is bigger than
  /// group's; false when there is none to end.
  bool MakeRoomFor(const std::string& group);
  void WriteCallers();
  /// The lock-outs USERS.DB kept from before the restart, in guard_ again.
  void RestoreLockouts();

  boost::asio::io_context& io_;
  ServerSetup setup_;
  NodeTable nodes_;
  /// CALLERS.ON's live entries of calls that another server started (one
  /// killed with SIGKILL), kept as they are while those calls end.
  std::map<int, NodeCaller> foreign_;
  AddressGuard guard_;
  KeptLockouts kept_;
  std::map<pid_t, Call> calls_;
  std::set<pid_t> hashing_;
  std::deque<pid_t> hash_queue_;
  boost::asio::signal_set child_signal_;
  boost::asio::steady_timer stop_timer_;
  std::vector<std::function<void()>> on_stop_;
  RefusalLog refusals_;
  ServerMetrics own_metrics_;
  bool stopping_ = false;
};

}  // namespace grimbo
