// Starting call processes with posix_spawn, their control sockets on the
// io_context, reaping on SIGCHLD and the going down of the board.
#include "net/call_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "line/fd_write.h"
#include "line/websocket_line.h"
#include "net/call_control.h"
#include "net/callers_file.h"
#include "net/node_cleanup.h"
#include "net/refusals.h"

extern char** environ;

namespace grimbo {
namespace {

using boost::asio::generic::seq_packet_protocol;

/// A copy of fd above the low numbers the call process's connection and
/// control socket take, so the spawn's dup2 never meets its own source;
/// none (errno set) when the process has no descriptor left.
UniqueFd Above(const UniqueFd& fd) { return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, 10)); }

/// The spawn's file actions and attributes, destroyed with it.
struct SpawnSetup {
  SpawnSetup() {
    actions_made = posix_spawn_file_actions_init(&actions) == 0;
    attr_made = posix_spawnattr_init(&attr) == 0;
  }
  ~SpawnSetup() {
    if (actions_made) posix_spawn_file_actions_destroy(&actions);
    if (attr_made) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  /// The call's connection on fd 3 and its control socket on fd 4, nothing
  /// else open, default signals in a process group of its own; the first
  /// error number of a step that failed, else 0.
  int Make(int connection, int control) {
    if (!actions_made || !attr_made) return ENOMEM;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    for (const int rc : {
             posix_spawn_file_actions_adddup2(&actions, connection, kCallConnectionFd),
             posix_spawn_file_actions_adddup2(&actions, control, kCallControlFd),
             posix_spawn_file_actions_addclosefrom_np(&actions, kCallControlFd + 1),
             posix_spawnattr_setsigmask(&attr, &none),
             posix_spawnattr_setsigdefault(&attr, &defaults),
             // A group of its own: the sysop's Ctrl-C reaches the server, which tells the calls.
             posix_spawnattr_setpgroup(&attr, 0),
             posix_spawnattr_setflags(
                 &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP),
         })
      if (rc != 0) return rc;
    return 0;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_made = false;
  bool attr_made = false;
};

/// The lock-out key of a far board's caller name, apart from every address.
const std::string kNameKey = "name ";

/// The lock-out key a control message "verb" or "verb NAME" is about: the
/// calling address, or the far board's caller NAME; none when the message
/// is not the verb's.
std::optional<std::string> LockOutKey(std::string_view message, std::string_view verb,
                                      const std::string& address) {
  if (message == verb) return address;
  if (message.starts_with(verb) && message.substr(verb.size()).starts_with(' '))
    return kNameKey + std::string(message.substr(verb.size() + 1));
  return std::nullopt;
}

/// A board network sends all its callers from one address, which RloginAllow
/// already vouches for: RLogin calls are not counted against its calls.
bool CountedAgainstAddress(const CallOrigin& origin) {
  return origin.protocol != CallProtocol::kRlogin;
}

/// One packet to a call on its control socket; a call that is gone is reaped soon anyway.
void Answer(seq_packet_protocol::socket& control, std::string_view text) {
  boost::system::error_code ignored;
  control.send(boost::asio::buffer(text.data(), text.size()), 0, ignored);
}

std::string WhyEnded(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) +
           ")";
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

CallServer::CallServer(boost::asio::io_context& io, ServerSetup setup)
    : io_(io),
      setup_(std::move(setup)),
      nodes_(setup_.nodes),
      foreign_(ReadCallersFile(setup_.dir)),
      guard_(setup_.max_calls_per_address),
      kept_(setup_.dir, setup_.log),
      child_signal_(io, SIGCHLD),
      stop_timer_(io),
      refusals_(io, setup_.log) {
  metrics().nodes = setup_.nodes;
  RestoreLockouts();
  child_signal_.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) Reap();
  });
  WriteCallers();
}

void CallServer::RestoreLockouts() {
  const auto wall = std::chrono::system_clock::now();
  const auto steady = AddressGuard::Clock::now();
  const std::vector<LockoutEntry> live = kept_.Live(wall);
  for (const LockoutEntry& entry : live) {
    // A wall clock set back must not stretch a lock-out past its length.
    const auto left = std::min<std::chrono::seconds>(
        std::chrono::seconds(entry.ends) -
            std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()),
        AddressGuard::kLockOut);
    guard_.Restore(entry.by_name ? kNameKey + entry.subject : entry.subject, steady + left);
  }
  if (!live.empty())
    Log("Host : " + std::to_string(live.size()) + (live.size() == 1 ? " lock-out" : " lock-outs") +
        " after failed logons still hold from before the start");
}

CallServer::~CallServer() {
  for (auto& [pid, call] : calls_) kill(pid, SIGKILL);
  for (auto& [pid, call] : calls_) waitpid(pid, nullptr, 0);
  calls_.clear();
  WriteCallers();  // another server's calls that still live keep their lines
}

void CallServer::Log(std::string_view text) const {
  if (setup_.log) setup_.log(text);
}

std::size_t CallServer::Logons(const std::string* group) const {
  std::size_t n = 0;
  for (const auto& [pid, call] : calls_)
    n += call.LoggingOn() && (!group || call.group == *group) ? 1 : 0;
  return n;
}

bool CallServer::MakeRoomFor(const std::string& group) {
  std::map<std::string, std::size_t> sizes;
  for (const auto& [pid, call] : calls_)
    if (call.LoggingOn()) ++sizes[call.group];
  const std::size_t mine = sizes[group];
  std::size_t biggest = 0;
  for (const auto& [name, size] : sizes) biggest = std::max(biggest, size);
  if (biggest <= mine) return false;
  Call* oldest = nullptr;
  for (auto& [pid, call] : calls_)
    if (call.LoggingOn() && sizes[call.group] == biggest &&
        (!oldest || call.started < oldest->started))
      oldest = &call;
  if (!oldest) return false;
  oldest->evicted = true;
  kill(oldest->pid, SIGKILL);
  refusals_.Refused("Host : ended " + std::string(ProtocolInText(oldest->origin.protocol)) +
                    " logon from " + oldest->origin.address +
                    " to make room: every logon slot was taken");
  return true;
}

void CallServer::Refuse(UniqueFd fd, const CallOrigin& origin, Refusal reason,
                        std::string_view line, std::string_view why) {
  // A fresh connection's send buffer is empty: one short line never blocks.
  // A browser gets it as a message, and the reason in the close frame.
  std::string bytes(line);
  if (origin.protocol == CallProtocol::kWeb)
    bytes = WebSocketRefusal(
        line, stopping_ ? WebSocketClose::kGoingAway : WebSocketClose::kTryAgainLater, why);
  if (origin.protocol != CallProtocol::kSsh) FdWriteNow(fd.get(), bytes);
  NoteRefusal(origin, reason, why);
}

void CallServer::NoteRefusal(const CallOrigin& origin, Refusal reason, std::string_view why) {
  metrics().Refused(reason);
  refusals_.Refused("Host : refused " + std::string(ProtocolInText(origin.protocol)) +
                    " call from " + origin.address + ": " + std::string(why));
}

void CallServer::StartCall(int accepted, const CallOrigin& origin) {
  UniqueFd fd(accepted);
  const auto now = AddressGuard::Clock::now();
  const bool counted = CountedAgainstAddress(origin);
  if (stopping_)
    return Refuse(std::move(fd), origin, Refusal::kGoingDown, RefusalLine(kGoingDownText),
                  "the board is going down");
  // A locked-out SSH caller is told after the key exchange, in a call
  // process of its own that the address's cap on calls bounds.
  const bool locked = guard_.LockedOut(origin.address, now);
  if (locked && (origin.protocol != CallProtocol::kSsh || guard_.Full(origin.address)))
    return Refuse(std::move(fd), origin, Refusal::kLockedOut, RefusalLine(kLockedOutText),
                  "the address is locked out after failed logons");
  if (locked)
    NoteRefusal(origin, Refusal::kLockedOut, "the address is locked out after failed logons");
  if (counted && guard_.Full(origin.address))
    return Refuse(std::move(fd), origin, Refusal::kAddressFull, RefusalLine(kAddressFullText),
                  "the address has its most calls on");
  const std::string group = AddressGroup(origin.address);
  if (counted && Logons(&group) >= kMaxLogonsPerGroup)
    return Refuse(std::move(fd), origin, Refusal::kLogonsFull, RefusalLine(kLogonsFullText),
                  "too many callers of " + group + " are logging on");
  if (Logons() >= kMaxLogons && !MakeRoomFor(group))
    return Refuse(std::move(fd), origin, Refusal::kLogonsFull, RefusalLine(kLogonsFullText),
                  "too many callers are logging on");
  // SSH says the news inside the protocol, after the key exchange.
  const bool busy = !nodes_.AnyFree();
  if (busy && origin.protocol != CallProtocol::kSsh)
    return Refuse(std::move(fd), origin, Refusal::kBusy, RefusalLine(kBusyText),
                  "all nodes are busy");

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    Log("Host : cannot start a call: " + std::string(std::strerror(errno)));
    return;
  }
  UniqueFd ours(pair[0]);
  const UniqueFd theirs(pair[1]);
  const UniqueFd connection = Above(fd);
  const UniqueFd control = Above(theirs);
  if (!connection || !control) {
    Log("Host : cannot start a call: " + std::string(std::strerror(errno)));
    return;
  }

  std::vector<std::string> args = {setup_.program, "--sysdir",
                                   setup_.dir,     "serve-call",
                                   "--protocol",   std::string(ProtocolName(origin.protocol)),
                                   "--address",    origin.address};
  if (busy) args.push_back("--busy");
  if (locked) args.push_back("--locked");
  if (origin.ice) args.push_back("--ice");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup spawn;
  pid_t pid = -1;
  int rc = spawn.Make(connection.get(), control.get());
  if (rc == 0)
    rc = posix_spawn(&pid, setup_.program.c_str(), &spawn.actions, &spawn.attr, argv.data(),
                     environ);
  if (rc != 0) {
    Log("Host : cannot start a call: " + std::string(std::strerror(rc)));
    return;
  }

  Call& call = calls_[pid];
  call.pid = pid;
  call.origin = origin;
  call.group = group;
  call.started = std::chrono::steady_clock::now();
  call.control = std::make_unique<seq_packet_protocol::socket>(io_, seq_packet_protocol(AF_UNIX, 0),
                                                               ours.Release());
  if (counted) guard_.CallStarted(origin.address);
  metrics().CallStarted(origin.protocol);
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
  auto answer = [&call](std::string_view text) { Answer(*call.control, text); };
  const std::optional<std::string> guess = LockOutKey(message, "guess", call.origin.address);
  const std::optional<std::string> fail = LockOutKey(message, "fail", call.origin.address);
  if (guess) {
    EndGuess(call);
    if (!guard_.TakeGuess(*guess, AddressGuard::Clock::now())) return answer("locked");
    call.guess = *guess;
    answer("go");
  } else if (fail) {
    EndGuess(call);
    // A far board's caller who names a [TAG]Name is counted under that name,
    // so one caller's wrong password does not lock out the whole board.
    const bool by_name = message != "fail";
    const std::string& key = *fail;
    const auto now = AddressGuard::Clock::now();
    ++metrics().logon_failures;
    if (guard_.Failed(key, now)) {
      const std::string subject = by_name ? key.substr(kNameKey.size()) : key;
      Log("Host : " + subject + " is refused for 10 minutes after " +
          std::to_string(AddressGuard::kMaxFailures) + " failed logons");
      const auto wall = std::chrono::system_clock::now();
      kept_.Store(subject, by_name, wall + AddressGuard::kLockOut, wall);
    }
    answer(guard_.LockedOut(key, now) ? "locked" : "go");
  } else if (message == "sign up") {
    const auto now = AddressGuard::Clock::now();
    if (guard_.MaySignUp(call.origin.address, now, setup_.sign_ups_per_hour)) return answer("go");
    metrics().Refused(Refusal::kSignUps);
    refusals_.Refused("Host : refused a sign-up from " + call.origin.address + ": it had its " +
                      std::to_string(setup_.sign_ups_per_hour) + " this hour (SignUpsPerHour)");
    answer("full");
  } else if (message == "signed up") {
    guard_.SignedUp(call.origin.address, AddressGuard::Clock::now());
    ++metrics().sign_ups;
  } else if (message == "hash") {
    if (hashing_.size() < kMaxHashing) {
      hashing_.insert(call.pid);
      answer("go");
    } else {
      hash_queue_.push_back(call.pid);
    }
  } else if (message == "hashed") {
    EndHashTurn(call.pid);
  } else if (message.starts_with("locked ")) {
    const std::string key = *LockOutKey(message, "locked", call.origin.address);
    answer(guard_.LockedOut(key, AddressGuard::Clock::now()) ? "locked" : "go");
  } else if (message.starts_with("logon ") && call.node == 0 && !stopping_) {
    EndGuess(call);
    // A node that a local call, or a call of a server that was killed,
    // holds is not given out: its lock is taken here, before anything of
    // the call is published, and handed to the call with the answer.
    call.node = nodes_.Take([&](int node) {
      auto lock = std::make_unique<NodeCallLock>(setup_.dir, node);
      if (lock->in_use()) return false;
      call.node_lock = std::move(lock);
      return true;
    });
    if (call.node == 0) return answer("busy");
    ++metrics().nodes_busy;
    call.user = std::string(message.substr(6));
    const std::string text = "node " + std::to_string(call.node);
    if (call.node_lock->held())
      SendWithDescriptor(call.control->native_handle(), text, call.node_lock->fd());
    else
      answer(text);  // a directory that takes no lock file: the call goes on without one
    WriteCallers();
  } else if (message.starts_with("logon ")) {
    answer("busy");
  }
}

void CallServer::EndHashTurn(pid_t pid) {
  hashing_.erase(pid);
  std::erase(hash_queue_, pid);
  while (hashing_.size() < kMaxHashing && !hash_queue_.empty()) {
    const pid_t next = hash_queue_.front();
    hash_queue_.pop_front();
    const auto found = calls_.find(next);
    if (found == calls_.end()) continue;
    hashing_.insert(next);
    Answer(*found->second.control, "go");
  }
}

void CallServer::EndGuess(Call& call) {
  if (call.guess) guard_.GuessChecked(*std::exchange(call.guess, std::nullopt));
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
  metrics().CallEnded(call.origin.protocol);
  EndHashTurn(call.pid);
  EndGuess(call);
  if (CountedAgainstAddress(call.origin)) guard_.CallEnded(call.origin.address);
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (call.node != 0) {
    const bool cleared = ClearNodeActivity(setup_.dir, call.node);
    if (!clean || cleared)
      Log("Host : the call of " + call.user + " on node " + std::to_string(call.node) + " (" +
          std::string(ProtocolName(call.origin.protocol)) + " from " + call.origin.address +
          ") ended, " + WhyEnded(status) +
          (cleared ? "; its USERDOES and ZEPHOL.ON slot are cleared" : ""));
    nodes_.Free(call.node);
    --metrics().nodes_busy;
    call.node = 0;
    call.node_lock.reset();
    WriteCallers();
  } else if (!clean && !call.evicted) {
    Log("Host : " + std::string(ProtocolInText(call.origin.protocol)) + " call from " +
        call.origin.address + " ended before logon, " + WhyEnded(status));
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
  std::erase_if(foreign_,
                [](const auto& entry) { return kill(entry.second.pid, 0) != 0 && errno == ESRCH; });
  std::map<int, NodeCaller> callers = foreign_;
  for (const auto& [pid, call] : calls_)
    if (call.node != 0)
      callers[call.node] = {std::string(ProtocolName(call.origin.protocol)), call.origin.address,
                            call.user, call.pid};
  WriteCallersFile(setup_.dir, getpid(), callers);
}

}  // namespace grimbo
