// One function per protocol opening; all of them end in the same road.
#include "net/call_process.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include <filesystem>

#include "board/new_user.h"
#include "board/password_hash.h"
#include "board/user_base.h"
#include "line/fd_line.h"
#include "line/line_signals.h"
#include "line/telnet_line.h"
#include "line/websocket_line.h"
#include "net/call_control.h"
#include "net/call_road.h"
#include "net/host_key.h"
#include "net/logon_dialog.h"
#include "net/refusals.h"
#include "net/rlogin_handshake.h"
#include "net/rlogin_line.h"
#include "net/server_log.h"
#include "net/ssh_line.h"
#include "net/terminal_type.h"

namespace grimbo {
namespace {

constexpr std::chrono::seconds kHandshakeWait{10};
/// How long a telnet client gets to name its terminal before the greeting,
/// and how long once it has agreed to.
constexpr std::chrono::seconds kTerminalTypeWait{1};
constexpr std::chrono::seconds kAgreedTerminalTypeWait{5};

struct Opened {
  std::unique_ptr<Terminal> line;
  std::optional<std::string> user;  ///< logged on by the protocol itself
  bool sign_up = false;             ///< SSH's "new"
  std::string module;
  std::optional<Charset> charset;  ///< fixed by the protocol
  std::function<std::string()> terminal_type = [] { return std::string(); };
  std::function<std::pair<int, int>()> window = [] { return std::pair<int, int>(0, 0); };
};

/// The RLogin handshake; nullptr line when it was not one.
Opened OpenRlogin(int fd, const LineSetup& setup, const ServerLog& log, const std::string& from,
                  std::string& password) {
  Opened opened;
  auto line = std::make_unique<FdLine>(fd, setup);
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + kHandshakeWait;
  HandshakeResult result;
  while (std::chrono::steady_clock::now() < end) {
    if (!line->Read(bytes, std::chrono::milliseconds(200))) break;
    result = ParseRloginHandshake(bytes);
    if (result.state != HandshakeState::kIncomplete || bytes.size() > kMaxHandshake) break;
  }
  if (result.state != HandshakeState::kComplete) {
    log.Write("Host : an RLogin call gave no proper handshake (" + from + ")");
    return opened;
  }
  line->Write(std::string_view("", 1));
  const RloginHandshake& h = result.handshake;
  const std::string name = TrimmedName(h.server_user);
  if (!IsNetworkName(name)) {
    line->Write("\r\nThat name cannot be a user of this board.\r\n");
    log.Write("Host : an RLogin call named no fit user (" + from + ")");
    return opened;
  }
  if (h.client_user.empty()) {
    line->Write(
        "\r\nThis board takes RLogin calls with the caller's password as the client "
        "user.\r\n");
    log.Write("Host : an RLogin call for " + name + " gave no password (" + from + ")");
    return opened;
  }
  password = h.client_user;
  opened.user = name;
  opened.module = h.module;
  opened.charset = CharsetOfTerminal(h.terminal_type);
  opened.line = std::make_unique<RloginLine>(std::move(line));
  return opened;
}

/// The RLogin caller as a user of the board: an existing user with their
/// own network password, a new one registered with the first password sent
/// for it (only its hash is kept). A far board's caller ([TAG]Name) is
/// locked out by name, anyone else by the sending address.
bool AdmitRloginCaller(UserBase& users, const BoardSettings& settings, const std::string& name,
                       const std::string& password, CallControl& control, Terminal& line,
                       const ServerLog& log, const std::string& from) {
  const std::string by_name = HasBoardTag(name) ? name : std::string();
  if (!by_name.empty() && control.LockedOut(by_name)) {
    line.WriteLast(RefusalLine(kLockedOutText));
    log.Write("Host : refused " + name + ", locked out after failed logons (" + from + ")");
    return false;
  }
  if (const std::optional<StoredUser> known = users.Find(name)) {
    const std::string hash = users.PasswordHash(known->record.name);
    if (!control.TakeGuess(by_name)) {
      line.WriteLast(RefusalLine(kLockedOutText));
      return false;
    }
    const bool right = control.InHashTurn([&] { return VerifyPasswordEvenly(hash, password); });
    if (right) return true;
    log.Write("Host : " +
              (hash.empty() ? known->record.name + " has no network password"
                            : "a wrong password for " + known->record.name) +
              " (" + from + ")");
    line.WriteLast(control.ReportFailure(by_name) ? RefusalLine(kLockedOutText)
                                                  : "\r\nWrong password.\r\n");
    return false;
  }
  const StoredUser user = NewUser(users, settings, name);
  try {
    // Another call may have been first; its password is the one kept.
    if (!users.AddWithPassword(user, control.InHashTurn([&] { return HashPassword(password); })))
      return AdmitRloginCaller(users, settings, name, password, control, line, log, from);
  } catch (const NameTakenError&) {
    line.WriteLast("\r\nThat name is another user's alias.\r\n");
    log.Write("Host : " + name + " is another user's alias (" + from + ")");
    return false;
  }
  log.Write("Host : " + name + " is a new user (" + from + ")");
  return true;
}

}  // namespace

int RunCallProcess(const CallProcessArgs& args) {
  LineSignals signals;
  // The server killed (SIGKILL too) ends the call the ordinary way within a
  // second, as the board going down does: the module's clean-up, the limits
  // stored, the node's lock let go. A server that was already gone answers
  // no logon, so the call ends there.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  alarm(kLogonSeconds);  // SIGALRM ends a logon that drags on
  const ServerLog log(args.dir);
  const auto write_log = [&log](std::string_view text) { log.Write(text); };
  const std::string from = std::string(ProtocolName(args.protocol)) + " from " + args.address;
  const BoardSettings settings = ReadBoardSettings(args.dir);
  const std::chrono::milliseconds stall = std::chrono::seconds(settings.stall_seconds);
  const LineSetup served{.stall = stall, .served = true};
  CallControl control(kCallControlFd);
  UserBase users(args.dir, false);

  Opened opened;
  WebSocketLine* web = nullptr;  ///< a browser's line, for the reason its close frame gives
  switch (args.protocol) {
    case CallProtocol::kTelnet: {
      auto line = std::make_unique<TelnetLine>(std::make_unique<FdLine>(kCallConnectionFd, served),
                                               TelnetRole::kServer);
      line->Negotiate();
      // The charset follows the terminal type: a name typed before it came
      // would be read in the wrong one.
      line->AwaitTerminalType(kTerminalTypeWait, kAgreedTerminalTypeWait);
      TelnetLine* telnet = line.get();
      opened.terminal_type = [telnet] { return telnet->terminal_type(); };
      opened.window = [telnet] { return std::pair(telnet->columns(), telnet->rows()); };
      opened.line = std::move(line);
      break;
    }
    case CallProtocol::kWeb: {
      // web/ has answered the upgrade; the framing is this process's.
      auto line =
          std::make_unique<WebSocketLine>(std::make_unique<FdLine>(kCallConnectionFd, served));
      web = line.get();
      opened.line = std::move(line);
      opened.charset = Charset::kUtf8;
      break;
    }
    case CallProtocol::kRlogin: {
      std::string password;
      opened = OpenRlogin(kCallConnectionFd, served, log, from, password);
      if (!opened.line) return 0;
      if (!AdmitRloginCaller(users, settings, *opened.user, password, control, *opened.line, log,
                             from))
        return 0;
      break;
    }
    case CallProtocol::kSsh: {
      const std::string host_key = (std::filesystem::path(args.dir) / kHostKeyFile).string();
      if (args.locked) {
        SshLine::Refuse(kCallConnectionFd, host_key, stall, write_log, from,
                        std::string(kLockedOutText));
        return 0;
      }
      SshLogon logon;
      std::unique_ptr<SshLine> line = SshLine::Accept(kCallConnectionFd, host_key, stall, users,
                                                      control, write_log, from, logon);
      if (!line) return 0;
      if (!logon.user.empty()) opened.user = logon.user;
      opened.sign_up = logon.user.empty();
      opened.terminal_type = [type = logon.terminal_type] { return type; };
      opened.window = [logon] { return std::pair(logon.columns, logon.rows); };
      opened.line = std::move(line);
      break;
    }
  }
  Terminal& line = *opened.line;
  if (args.busy) {
    if (web) web->SetFarewell(WebSocketClose::kTryAgainLater, "all nodes are busy");
    line.WriteLast(RefusalLine(kBusyText));
    return 0;
  }

  const auto charset = [&opened] {
    return opened.charset.value_or(CharsetOfTerminal(opened.terminal_type()));
  };
  if (!opened.user) {
    CallerInput input(line, charset);
    LogonContext context{line, input, users, settings, control, write_log, from};
    opened.user = opened.sign_up ? SignUpCaller(context) : LogOnCaller(context);
    if (!opened.user) {
      if (BoardGoingDown()) line.WriteLast(RefusalLine(kGoingDownText));
      return 0;
    }
  }
  int lock_fd = -1;
  const int node = control.RequestNode(*opened.user, lock_fd);
  const auto node_lock = lock_fd >= 0 ? std::make_shared<NodeCallLock>(lock_fd) : nullptr;
  if (node == 0) {
    log.Write("Host : " + *opened.user + " found every node busy (" + from + ")");
    if (web) web->SetFarewell(WebSocketClose::kTryAgainLater, "all nodes are busy");
    line.WriteLast(RefusalLine(BoardGoingDown() ? kGoingDownText : kBusyText));
    return 0;
  }
  alarm(0);

  RoadSetup road;
  road.dir = args.dir;
  road.settings = settings;
  road.node = node;
  road.node_lock = node_lock;
  road.user = *opened.user;
  road.from = from;
  road.charset = charset();
  road.module = opened.module;
  road.ice = args.ice;
  std::tie(road.columns, road.rows) = opened.window();
  const std::string ended = RunRoad(line, road);
  if (web) web->SetFarewell(WebSocketClose::kNormal, ended.empty() ? "goodbye" : ended);
  return 0;
}

}  // namespace grimbo
