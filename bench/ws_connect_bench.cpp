// A browser's connect-to-menu against telnet's, side by side on one grimbo
// serve over loopback: from the TCP connect to GRIMBO's main menu on the
// caller's side, through Name:, Password: (one Argon2id check each) and the
// game's first screen. The WebSocket caller is Beast's client with the
// board's own Origin, as the /play page opens it; the telnet caller answers
// the negotiation as a terminal program does (libtelnet: its type, its
// window), so neither waits out a silent client's time. Rounds alternate
// which goes first, so load from elsewhere on the machine falls on both.
// Goal: WebSocket p50 under 1.1x telnet's.
//
//   build/release/bench/ws_connect_bench [rounds]   (default 30)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <libtelnet.h>  // after <cstddef>: it takes size_t as declared there

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/serve_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_socket_caller.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr const char* kName = "Wendel Pike";
constexpr const char* kPassword = "bench-pins-2";
constexpr const char* kMenu = "Grimbo Main Menu";
constexpr auto kStepLimit = std::chrono::seconds(15);

/// The /play page's side of a call, gathering the screen's bytes.
class WebCaller {
 public:
  explicit WebCaller(int port) : ws_(port) {}
  void Send(const std::string& keys) { ws_.Send(keys); }
  bool WaitFor(std::string_view text) {
    const auto until = Clock::now() + kStepLimit;
    while (received_.find(text) == std::string::npos)
      if (Clock::now() > until || !ws_.Read(received_)) return false;
    return true;
  }

 private:
  WebSocketCaller ws_;
  std::string received_;
};

/// A terminal program's telnet: it names its terminal ANSI, says its window
/// is 80x25 and lets the board echo.
class TelnetCaller {
 public:
  explicit TelnetCaller(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
      throw std::runtime_error("cannot connect to the telnet port");
    const int on = 1;  // as terminal programs set it for keys
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    telnet_ = telnet_init(kOptions, &TelnetCaller::Event, 0, this);
  }
  ~TelnetCaller() {
    telnet_free(telnet_);
    ::close(fd_);
  }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  void Send(const std::string& keys) { telnet_send(telnet_, keys.data(), keys.size()); }
  bool WaitFor(std::string_view text) {
    const auto until = Clock::now() + kStepLimit;
    while (received_.find(text) == std::string::npos) {
      if (Clock::now() > until || failed_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[16384];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  static constexpr telnet_telopt_t kOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                                 {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                                 {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                                 {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
                                                 {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
                                                 {-1, 0, 0}};

  static void Event(telnet_t* telnet, telnet_event_t* event, void* self) {
    auto& caller = *static_cast<TelnetCaller*>(self);
    switch (event->type) {
      case TELNET_EV_DATA: caller.received_.append(event->data.buffer, event->data.size); break;
      case TELNET_EV_SEND:
        if (::write(caller.fd_, event->data.buffer, event->data.size) !=
            static_cast<ssize_t>(event->data.size))
          caller.failed_ = true;
        break;
      case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet, "ANSI");
        break;
      case TELNET_EV_DO:
        if (event->neg.telopt == TELNET_TELOPT_NAWS) {
          const char window[] = {0, 80, 0, 25};
          telnet_subnegotiation(telnet, TELNET_TELOPT_NAWS, window, sizeof window);
        }
        break;
      case TELNET_EV_ERROR: caller.failed_ = true; break;
      default: break;
    }
  }

  int fd_ = -1;
  telnet_t* telnet_ = nullptr;
  bool failed_ = false;
  std::string received_;
};

/// Name, password, menu: the same steps on either line.
template <typename Caller>
double LogOn(Caller& caller, Clock::time_point start) {
  if (!caller.WaitFor("Name: ")) return -1;
  caller.Send(std::string(kName) + "\r");
  if (!caller.WaitFor("Password: ")) return -1;
  caller.Send(std::string(kPassword) + "\r");
  if (!caller.WaitFor(kMenu)) return -1;
  return Ms(Clock::now() - start).count();
}

template <typename Caller>
double Call(int port) {
  const auto start = Clock::now();
  try {
    Caller caller(port);
    return LogOn(caller, start);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return -1;
  }
}

/// Waits (bounded) until the last call's process has gone, so the next
/// finds the node and GRIMBO free.
void AwaitNoCalls(const ServeSession& server) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!server.Calls().empty() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int Run(int rounds) {
  TempDir dir;
  RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"});
  {
    UserBase users(dir.path(), false);
    StoredUser user;
    user.record.name = kName;
    user.record.security_level = 100;
    user.record.terminal_flags = kAnsiTerminalFlag;
    users.ApplyDay(user, TodayDate());
    users.Add(user);
    users.SetPasswordHash(kName, HashPassword(kPassword));
  }
  ServeSession server(dir.path(), {"--no-ssh", "--no-rlogin"});
  std::vector<double> telnet, web;
  int failed = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool web_turn = (round + turn) % 2 == 1;
      const double ms =
          web_turn ? Call<WebCaller>(server.http_port()) : Call<TelnetCaller>(server.telnet_port());
      if (ms < 0)
        ++failed;
      else
        (web_turn ? web : telnet).push_back(ms);
      AwaitNoCalls(server);
    }
  }
  const double t50 = Percentile(telnet, 0.5), w50 = Percentile(web, 0.5);
  std::printf(
      "connect-to-menu over %d rounds (%d failed)\n"
      "  telnet     p50 %7.1f ms  p90 %7.1f ms  min %7.1f ms\n"
      "  websocket  p50 %7.1f ms  p90 %7.1f ms  min %7.1f ms\n"
      "  websocket / telnet p50 %.3fx (goal < 1.1x)\n",
      rounds, failed, t50, Percentile(telnet, 0.9), Percentile(telnet, 0), w50,
      Percentile(web, 0.9), Percentile(web, 0), t50 > 0 ? w50 / t50 : 0.0);
  return failed == 0 && t50 > 0 && w50 / t50 < 1.1 ? 0 : 1;
}

}  // namespace
}  // namespace grimbo::testing

int main(int argc, char** argv) {
  return grimbo::testing::Run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 30);
}
