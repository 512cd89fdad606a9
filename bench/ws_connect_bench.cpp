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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/board_caller.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/percentile.h"
#include "tests/support/serve_session.h"
#include "tests/support/telnet_caller.h"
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

int Run(int rounds) {
  TempDir dir;
  RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"});
  {
    UserBase users(dir.path(), false);
    AddCaller(users, kName, HashPassword(kPassword));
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
      server.WaitForNoCalls();  // so the next finds the node and GRIMBO free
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
