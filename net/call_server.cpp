// Starting call processes with posix_spawn, their control sockets on the
// io_context, reaping on SIGCHLD and the going down of the board.
#include "net/call_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "net/call_control.h"
#include "net/callers_file.h"
#include "net/node_cleanup.h"

extern char** environ;

namespace grimbo {
namespace {

using boost::asio::generic::seq_packet_protocol;

constexpr std::string_view kBusyLine = "\r\nAll nodes are busy. Please call again later.\r\n";

/// A copy of fd above the low numbers the call process's connection and
/// control socket take, so the spawn's dup2 never meets its own source.
int Above(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 10); }

std::string WhyEnded(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) +
           ")";
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string_view ProtocolName(CallProtocol protocol) {
  switch (protocol) {
    case CallProtocol::kTelnet: return "telnet";
    case CallProtocol::kSsh: return "ssh";
    case CallProtocol::kRlogin: return "rlogin";
    case CallProtocol::kPlain: return "plain";
  }
  return "plain";
}

CallServer::CallServer(boost::asio::io_context& io, ServerSetup setup)
    : io_(io),
      setup_(std::move(setup)),
      nodes_(setup_.nodes),
      guard_(setup_.max_calls_per_address),
      child_signal_(io, SIGCHLD),
      stop_timer_(io),
      refusals_(io, setup_.log) {
  child_signal_.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) Reap();
  });
  WriteCallers();
}

CallServer::~CallServer() {
  for (auto& [pid, call] : calls_) kill(pid, SIGKILL);
  for (auto& [pid, call] : calls_) waitpid(pid, nullptr, 0);
  RemoveCallersFile(setup_.dir);
}

void CallServer::Log(std::string_view text) const {
  if (setup_.log) setup_.log(text);
}

std::size_t CallServer::Logons() const {
  std::size_t n = 0;
  for (const auto& [pid, call] : calls_) n += call.node == 0 ? 1 : 0;
  return n;
}

void CallServer::Refuse(int fd, const CallOrigin& origin, std::string_view line,
                        std::string_view why) {
  // A fresh connection's send buffer is empty: one short line never blocks.
  if (origin.protocol != CallProtocol::kSsh) [[maybe_unused]]
    const ssize_t n = send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  refusals_.Refused("Host : refused a " + origin.name + " call from " + origin.address + ": " +
                    std::string(why));
  close(fd);
}

void CallServer::StartCall(int fd, const CallOrigin& origin) {
  const auto now = AddressGuard::Clock::now();
  // A board network sends all its callers from one address, which RloginAllow
  // already vouches for: RLogin calls are not counted against it.
  const bool counted = origin.protocol != CallProtocol::kRlogin;
  if (stopping_)
    return Refuse(fd, origin, "\r\nThe board is going down. Please call again later.\r\n",
                  "the board is going down");
  if (counted && guard_.LockedOut(origin.address, now))
    return Refuse(fd, origin, "\r\nToo many failed logons from your address. Try again later.\r\n",
                  "the address is locked out after failed logons");
  if (counted && guard_.Full(origin.address))
    return Refuse(fd, origin, "\r\nToo many calls from your address at once.\r\n",
                  "the address has its most calls on");
  if (Logons() >= kMaxLogons)
    return Refuse(fd, origin, "\r\nThe board is busy. Please call again in a minute.\r\n",
                  "too many callers are logging on");
  // SSH says the news inside the protocol, after the key exchange.
  const bool busy = !nodes_.AnyFree();
  if (busy && origin.protocol != CallProtocol::kSsh)
    return Refuse(fd, origin, kBusyLine, "all nodes are busy");

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    close(fd);
    Log("Host : cannot start a call: " + std::string(std::strerror(errno)));
    return;
  }
  const int connection = Above(fd);
  const int control = Above(pair[1]);
  close(fd);
  close(pair[1]);

  std::vector<std::string> args = {setup_.program, "--sysdir",
                                   setup_.dir,     "serve-call",
                                   "--protocol",   std::string(ProtocolName(origin.protocol)),
                                   "--name",       origin.name,
                                   "--address",    origin.address};
  if (busy) args.push_back("--busy");
  if (origin.ice) args.push_back("--ice");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, connection, kCallConnectionFd);
  posix_spawn_file_actions_adddup2(&actions, control, kCallControlFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kCallControlFd + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own: the sysop's Ctrl-C reaches the server, which tells the calls.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, setup_.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(connection);
  close(control);
  if (rc != 0) {
    close(pair[0]);
    Log("Host : cannot start a call: " + std::string(std::strerror(rc)));
    return;
  }

  Call& call = calls_[pid];
  call.pid = pid;
  call.origin = origin;
  call.counted = counted;
  call.control =
      std::make_unique<seq_packet_protocol::socket>(io_, seq_packet_protocol(AF_UNIX, 0), pair[0]);
  if (counted) guard_.CallStarted(origin.address);
  ReadControl(pid);
}

void CallServer::ReadControl(pid_t pid) {
  const auto found = calls_.find(pid);
  if (found == calls_.end()) return;
  Call& call = found->second;
  call.control->async_receive(boost::asio::buffer(call.message), call.flags,
                              [this, pid](const boost::system::error_code& ec, std::size_t n) {
                                const auto again = calls_.find(pid);
                                if (ec || n == 0 || again == calls_.end()) return;
                                OnMessage(again->second,
                                          std::string_view(again->second.message.data(), n));
                                ReadControl(pid);
                              });
}

void CallServer::OnMessage(Call& call, std::string_view message) {
  auto answer = [&call](std::string_view text) {
    boost::system::error_code ignored;
    call.control->send(boost::asio::buffer(text.data(), text.size()), 0, ignored);
  };
  if (message == "fail") {
    const auto now = AddressGuard::Clock::now();
    if (call.counted && guard_.Failed(call.origin.address, now))
      Log("Host : " + call.origin.address + " is refused for 10 minutes after " +
          std::to_string(AddressGuard::kMaxFailures) + " failed logons");
    answer(call.counted && guard_.LockedOut(call.origin.address, now) ? "locked" : "go");
  } else if (message.starts_with("logon ") && call.node == 0 && !stopping_) {
    call.node = nodes_.Take();
    if (call.node == 0) return answer("busy");
    call.user = std::string(message.substr(6));
    answer("node " + std::to_string(call.node));
    WriteCallers();
  } else if (message.starts_with("logon ")) {
    answer("busy");
  }
}

void CallServer::Reap() {
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) break;
    if (const auto found = calls_.find(pid); found != calls_.end()) {
      Ended(found->second, status);
      calls_.erase(found);
    }
  }
  if (stopping_ && calls_.empty()) {
    stop_timer_.cancel();
    io_.stop();
    return;
  }
  child_signal_.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) Reap();
  });
}

void CallServer::Ended(Call& call, int status) {
  if (call.counted) guard_.CallEnded(call.origin.address);
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (call.node != 0) {
    const bool cleared = ClearNodeActivity(setup_.dir, call.node);
    if (!clean || cleared)
      Log("Host : the call of " + call.user + " on node " + std::to_string(call.node) + " (" +
          call.origin.name + " from " + call.origin.address + ") ended, " + WhyEnded(status) +
          (cleared ? "; its USERDOES and ZEPHOL.ON slot are cleared" : ""));
    nodes_.Free(call.node);
    call.node = 0;
    WriteCallers();
  } else if (!clean) {
    Log("Host : a " + call.origin.name + " call from " + call.origin.address +
        " ended before logon, " + WhyEnded(status));
  }
}

void CallServer::Stop() {
  if (stopping_) return;
  stopping_ = true;
  Log("Host : the board is going down");
  for (auto& stop : on_stop_) stop();
  refusals_.Stop();
  for (auto& [pid, call] : calls_) kill(pid, SIGTERM);
  if (calls_.empty()) {
    io_.stop();
    return;
  }
  stop_timer_.expires_after(kStopGrace);
  stop_timer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    for (auto& [pid, call] : calls_) {
      Log("Host : the call on node " + std::to_string(call.node) + " did not end in time; killed");
      kill(pid, SIGKILL);
    }
  });
}

void CallServer::WriteCallers() {
  std::map<int, NodeCaller> callers;
  for (const auto& [pid, call] : calls_)
    if (call.node != 0) callers[call.node] = {call.origin.name, call.origin.address, call.user};
  WriteCallersFile(setup_.dir, getpid(), callers);
}

}  // namespace grimbo
