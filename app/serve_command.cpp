// grimbo serve: the board on the network, and grimbo serve-call, the process
// of one call that the server starts (not for the sysop's hand).
//
// The server owns the one io_context: the listeners, the CallServer and
// (from web/) the HTTP side all live on it. It binds every port first, then
// drops to the owner of the system directory when started as root, and runs
// in the foreground until SIGTERM or SIGINT. Started as root, it makes no
// file as root: it acts as the owner from the start (BoardOwner).
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <variant>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_settings.h"
#include "board/user_base.h"
#include "common/unique_fd.h"
#include "net/call_process.h"
#include "net/call_server.h"
#include "net/callers_file.h"
#include "net/connection_gate.h"
#include "net/descriptor_budget.h"
#include "net/host_key.h"
#include "net/listen_address.h"
#include "net/listener.h"
#include "net/server_lock.h"
#include "net/server_log.h"
#include "net/server_metrics.h"
#include "node/system_log.h"
#include "web/web_server.h"
#include "web/web_site.h"

namespace grimbo {
namespace {

struct ServeArgs {
  std::string telnet, ssh, rlogin, http;
  bool no_telnet = false, no_ssh = false, no_rlogin = false, no_http = false;
};

struct ListenSpec {
  const char* what;
  /// kWeb: the web's connections, held before they are calls.
  CallProtocol protocol;
  std::string text;
};

std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw CLI::RuntimeError("cannot find the grimbo program itself", 1);
  return std::string(path, static_cast<std::size_t>(n));
}

/// USERS.DB, its -wal and -shm: the board's own user's only.
void MakeUserBasePrivate(const std::string& dir) {
  for (const char* end : {"", "-wal", "-shm"}) {
    const std::string path = (std::filesystem::path(dir) / kUserBaseFile).string() + end;
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 && errno != ENOENT)
      throw CLI::RuntimeError(
          "cannot make " + path + " readable by its owner only: " + std::strerror(errno), 1);
  }
}

/// The user a server started as root runs as: the owner of the system
/// directory. Until the listeners are bound it acts as that user (its
/// effective ids), so every file it makes is the owner's from the first
/// moment; root is taken back only to bind, then given up for good.
class BoardOwner {
 public:
  explicit BoardOwner(const std::string& dir) {
    if (geteuid() != 0) return;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) throw CLI::RuntimeError("cannot stat " + dir, 1);
    if (st.st_uid == 0) {
      root_board_ = true;
      return;
    }
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    GiveBack(dir);
    if (setgroups(0, nullptr) != 0 || setegid(gid_) != 0 || seteuid(uid_) != 0)
      throw CLI::RuntimeError("cannot act as the owner of " + dir, 1);
  }

  /// Runs bind as root (a port below 1024), then acts as the owner again.
  template <typename Bind>
  void AsRoot(Bind bind) {
    if (uid_ == 0) return bind();
    if (seteuid(0) != 0) throw CLI::RuntimeError("cannot take root back to listen", 1);
    struct Back {
      uid_t uid;
      ~Back() {
        if (seteuid(uid) != 0) std::abort();  // never serve with root left over
      }
    } back{uid_};
    bind();
  }

  /// Becomes the owner for good; says so, or why the server stays root.
  void Drop(const ServerLog& log) {
    if (root_board_)
      log.Write(
          "Host : running as root: the system directory belongs to root (give it to the "
          "board's own user, and the server drops to that user)");
    if (uid_ == 0) return;
    if (seteuid(0) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0 || setuid(0) == 0)
      throw CLI::RuntimeError("cannot drop to the owner of the system directory", 1);
    log.Write("Host : running as user " + std::to_string(uid_));
  }

 private:
  /// The files a server may have made as root before (an older start):
  /// the owner's again, or the server acting as the owner could not write
  /// them. A link is never followed.
  void GiveBack(const std::string& dir) const {
    const UniqueFd at(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) return;
    const std::string users = kUserBaseFile;
    for (const std::string& name :
         {std::string(kSystemLogFile), std::string(kHostKeyFile), std::string(kCallersFile),
          std::string(kServerLockFile), users, users + "-wal", users + "-shm"}) {
      struct stat st {};
      if (fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == 0 &&
          fchownat(at.get(), name.c_str(), uid_, gid_, AT_SYMLINK_NOFOLLOW) != 0)
        throw CLI::RuntimeError(dir + "/" + name + ": cannot give it back to the board's owner: " +
                                    std::strerror(errno),
                                1);
    }
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool root_board_ = false;
};

/// One warning line for the keys of BOARD.INI that mean nothing (a typo).
void WarnOfUnknownSettings(const std::string& dir, const ServerLog& log) {
  if (const std::string unknown = UnknownSettingsText(dir); !unknown.empty())
    log.Write("Host : " + unknown);
}

/// What the running server takes from BOARD.INI again (SIGHUP).
struct Reloadable {
  CallServer& server;
  Listener* rlogin = nullptr;
  WebSite* site = nullptr;
};

/// BOARD.INI read again on SIGHUP: the caps and the RloginAllow list apply
/// to the calls that come next, as every call reads the rest itself; the
/// web's pages take the board's name, MetricsAllow and WebNames at once; a
/// port or the count of nodes waits for a restart; no call ends. One line
/// says what changed; a bad value keeps the old settings and is named.
void Reload(const std::string& dir, BoardSettings& current, Reloadable& running,
            const ServerLog& log) {
  BoardSettings next;
  try {
    next = ReadBoardSettings(dir);
  } catch (const BoardSettingsError& e) {
    log.Write(std::string("Host : BOARD.INI not reloaded, the settings stay as they were: ") +
              e.what());
    return;
  }
  WarnOfUnknownSettings(dir, log);
  std::string changed, restart;
  for (const std::string& key : ChangedSettings(current, next)) {
    std::string& list = key == "Nodes" || key.ends_with("Port") ? restart : changed;
    list += (list.empty() ? "" : ", ") + key;
  }
  running.server.SetMaxCallsPerAddress(next.max_calls_per_address);
  running.server.SetSignUpsPerHour(next.sign_ups_per_hour);
  if (running.rlogin) running.rlogin->SetAllow(AddressList(next.rlogin_allow));
  if (running.site)
    running.site->Reload(next.board_name, AddressList(next.metrics_allow),
                         AddressList(next.web_names));
  current = next;
  log.Write("Host : BOARD.INI reloaded: " +
            (changed.empty() ? std::string("nothing to change") : changed + " changed") +
            (restart.empty() ? "" : "; " + restart + " changed, taken at the next start"));
}

void Serve(const std::string& dir, const ServeArgs& args) {
  BoardOwner owner(dir);
  // One server on a directory: a second would give its callers the first
  // one's nodes.
  const ServerLock one_server(dir);
  if (!one_server.held())
    throw CLI::RuntimeError(
        "grimbo serve already runs on " + dir +
            (one_server.holder() > 0 ? " (process " + std::to_string(one_server.holder()) + ")"
                                     : " (or SERVE.LCK cannot be made there)"),
        1);
  const BoardSettings settings = ReadBoardSettings(dir);
  { UserBase check(dir, false); }
  MakeUserBasePrivate(dir);
  const ServerLog log(dir);

  // The command line's address, else BOARD.INI's; none when turned off.
  const auto chosen = [](bool off, const std::string& given, const std::string& setting) {
    return off ? std::string() : given.empty() ? setting : given;
  };
  const std::string http = chosen(args.no_http, args.http, settings.http_port);
  const ListenSpec specs[] = {
      {"telnet", CallProtocol::kTelnet, chosen(args.no_telnet, args.telnet, settings.telnet_port)},
      {"ssh", CallProtocol::kSsh, chosen(args.no_ssh, args.ssh, settings.ssh_port)},
      {"rlogin", CallProtocol::kRlogin, chosen(args.no_rlogin, args.rlogin, settings.rlogin_port)},
      {"http", CallProtocol::kWeb, http},
  };
  for (const ListenSpec& spec : specs)
    if (spec.protocol == CallProtocol::kSsh && !spec.text.empty()) EnsureHostKey(dir);

  // Before the io_context: a connection still queued on it holds its ticket.
  const DescriptorBudget budget = PlanDescriptors(settings.nodes, CallServer::kMaxLogons);
  ConnectionGate gate(budget.open_connections);
  boost::asio::io_context io;
  ServerMetrics metrics;
  CallServer server(io, {dir, ThisProgram(), settings.nodes, settings.max_calls_per_address,
                         settings.sign_ups_per_hour,
                         [&log](std::string_view text) { log.Write(text); }, &metrics});
  std::unique_ptr<WebSite> site;
  std::unique_ptr<WebServer> web;
  if (!http.empty()) {
    site = std::make_unique<WebSite>(SiteSettings{dir, settings.board_name, settings.nodes,
                                                  &metrics, AddressList(settings.metrics_allow),
                                                  AddressList(settings.web_names)});
    // A browser's call is an ordinary one of the server's, on its own socket.
    web = std::make_unique<WebServer>(
        io, *site, [&server](int fd, const std::string& peer, const WebCallOptions& options) {
          server.StartCall(fd, {CallProtocol::kWeb, peer, options.ice});
        });
  }
  BanGate bans(dir);
  std::vector<std::unique_ptr<Listener>> listeners;
  Reloadable running{server, nullptr, site.get()};
  for (const ListenSpec& spec : specs) {
    if (spec.text.empty()) continue;
    const std::optional<ListenAddress> at = ParseListenAddress(spec.text);
    if (!at)
      throw CLI::RuntimeError(std::string("not an [ADDR:]PORT for ") + spec.what + ": " + spec.text,
                              1);
    std::variant<CallRoute, HeldRoute> route;
    if (spec.protocol == CallProtocol::kWeb) {
      route = HeldRoute{&gate, "http", [&web](HeldConnection c) { web->Serve(std::move(c)); }};
    } else {
      CallRoute call{&server, spec.protocol, std::nullopt};
      if (spec.protocol == CallProtocol::kRlogin) call.allow = AddressList(settings.rlogin_allow);
      route = std::move(call);
    }
    try {
      owner.AsRoot([&] {
        listeners.push_back(
            std::make_unique<Listener>(io, *at, std::move(route), server.refusals()));
      });
      listeners.back()->SetMetrics(&metrics);
      if (spec.protocol == CallProtocol::kRlogin) running.rlogin = listeners.back().get();
    } catch (const boost::system::system_error& e) {
      throw CLI::RuntimeError(std::string("cannot listen for ") + spec.what + " on " + spec.text +
                                  ": " + e.code().message(),
                              1);
    }
    log.Write("Host : listening for " + std::string(spec.what) + " on " + at->host + ":" +
              std::to_string(listeners.back()->port()));
  }
  if (web && budget.open_connections < ConnectionGate::kTotal)
    log.Write("Host : " + std::to_string(budget.limit) + " descriptors: at most " +
              std::to_string(budget.open_connections) + " open web connections at once");
  if (listeners.empty()) throw CLI::RuntimeError("every listener is turned off", 1);
  owner.Drop(log);

  for (auto& listener : listeners) {
    listener->SetBans(&bans);
    listener->Start();
  }
  server.OnStop([&listeners, &web, &metrics] {
    metrics.listeners_down = static_cast<int>(listeners.size());
    for (auto& listener : listeners) listener->Close();
    if (web) web->Stop();
  });
  boost::asio::signal_set stop(io, SIGTERM, SIGINT);
  stop.async_wait([&server](const boost::system::error_code& ec, int) {
    if (!ec) server.Stop();
  });
  // A closed terminal or systemctl reload: BOARD.INI again, never the end.
  BoardSettings current = settings;
  boost::asio::signal_set hangup(io, SIGHUP);
  std::function<void()> await_hangup = [&] {
    hangup.async_wait([&](const boost::system::error_code& ec, int) {
      if (ec) return;
      Reload(dir, current, running, log);
      await_hangup();
    });
  };
  await_hangup();
  server.OnStop([&hangup] { hangup.cancel(); });
  WarnOfUnknownSettings(dir, log);
  log.Write("Host : " + settings.board_name + " is up, " + std::to_string(settings.nodes) +
            (settings.nodes == 1 ? " node" : " nodes"));
  io.run();
  log.Write("Host : the board is down");
}

}  // namespace

void AddServeCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<ServeArgs>();
  CLI::App* serve =
      app.add_subcommand("serve", "the board on the network: telnet, SSH, RLogin, the web");
  serve->add_option("--telnet", args->telnet,
                    "[ADDR:]PORT for telnet (default: TelnetPort in BOARD.INI)");
  serve->add_option("--ssh", args->ssh, "[ADDR:]PORT for SSH (default: SshPort)");
  serve->add_option("--rlogin", args->rlogin, "[ADDR:]PORT for RLogin (default: RloginPort)");
  serve->add_flag("--no-telnet", args->no_telnet, "no telnet listener");
  serve->add_flag("--no-ssh", args->no_ssh, "no SSH listener");
  serve->add_flag("--no-rlogin", args->no_rlogin, "no RLogin listener");
  serve->add_option("--http", args->http,
                    "[ADDR:]PORT for the web pages and /play (default: HttpPort)");
  serve->add_flag("--no-http", args->no_http, "no web pages");
  serve->callback(Reporting([&options, args] { Serve(CheckedSystemDirectory(options), *args); }));

  auto call = std::make_shared<CallProcessArgs>();
  auto protocol = std::make_shared<std::string>();
  CLI::App* serve_call = app.add_subcommand("serve-call", "one call of grimbo serve")->group("");
  std::vector<std::string> protocols;
  for (const CallProtocolName& p : kCallProtocols) protocols.emplace_back(p.name);
  serve_call->add_option("--protocol", *protocol)->required()->check(CLI::IsMember(protocols));
  serve_call->add_option("--address", call->address)->required();
  serve_call->add_flag("--busy", call->busy);
  serve_call->add_flag("--locked", call->locked);
  serve_call->add_flag("--ice", call->ice);
  serve_call->callback(Reporting([&options, call, protocol] {
    call->dir = SystemDirectory(options);
    call->protocol = ProtocolNamed(*protocol).value_or(CallProtocol::kWeb);
    std::exit(RunCallProcess(*call));
  }));
}

}  // namespace grimbo
