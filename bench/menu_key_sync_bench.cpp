// Key-to-screen on GRIMBO's main menu over telnet, on a real grimbo serve,
// while another process appends and fdatasyncs a file in the board's own
// directory, against the same on a quiet disk, in one run. Goal: p99 while
// syncing under 2x quiet.
//
// The caller logs on, reaches the main menu and presses Down and Up in turn,
// so the bar goes between its first two items. Each key is timed from its
// send to the end of the redraw it causes, read on the caller's side through
// a terminal of its own: the bar's twenty cells stand on the new item and
// the item it left is drawn back in its label colour, with the cursor where
// the bar's drawing leaves it. Quiet and syncing take turns in blocks, so
// load from elsewhere on the machine falls on both.
//
// The board lies under the working directory: a temporary directory may be
// in memory, where a sync costs nothing.
//
//   build/release/bench/menu_key_sync_bench [keys]   (default 2000, per side)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/board_caller.h"
#include "tests/support/disk_syncer.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/menu_bar.h"
#include "tests/support/percentile.h"
#include "tests/support/serve_session.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr const char* kName = "Wendel Pike";
constexpr const char* kPassword = "bench-pins-4";
constexpr int kBarWidth = 20;  // two spaces, the 16 of the label, two spaces
constexpr std::uint8_t kLabelAttr = 0x07;
constexpr int kBlocks = 8;  // per side
constexpr auto kKeyLimit = std::chrono::seconds(5);

/// The caller's terminal: what the telnet caller got, shown cell by cell.
class MenuCall {
 public:
  explicit MenuCall(int port) : caller_(port) {}
  TelnetCaller& caller() { return caller_; }

  /// Feeds what came so far to the screen.
  void Take() {
    screen_.Feed(caller_.received());
    caller_.Forget();
  }
  /// True when the bar stands whole on item, from stands as labels, and the
  /// cursor is at the bar's end.
  bool BarDrawn(int item, int from) const {
    for (int cell = 0; cell < kBarWidth; ++cell) {
      if (screen_.At(kMenuColumn + cell, kFirstItemRow + item).attr != kBarAttr) return false;
      if (screen_.At(kMenuColumn + cell, kFirstItemRow + from).attr != kLabelAttr) return false;
    }
    return screen_.cursor_row() == kFirstItemRow + item &&
           screen_.cursor_column() == kMenuColumn + kBarWidth;
  }
  /// Reads until the redraw of a move from from to item is complete; the
  /// milliseconds since start, or nothing on time-out.
  std::optional<double> WaitForBar(int item, int from, Clock::time_point start) {
    const auto until = start + kKeyLimit;
    Take();
    while (!BarDrawn(item, from)) {
      const auto now = Clock::now();
      if (now > until) return std::nullopt;
      caller_.Read(std::chrono::ceil<std::chrono::milliseconds>(until - now));
      Take();
    }
    return Ms(Clock::now() - start).count();
  }
  const VtermScreen& screen() const { return screen_; }

 private:
  TelnetCaller caller_;
  VtermScreen screen_{false};  // a BBS terminal: one byte, one glyph
};

/// Presses keys cursor keys, Down first; false when a redraw never came.
bool PressKeys(MenuCall& call, int keys, std::vector<double>& ms) {
  for (int k = 0; k < keys; ++k) {
    const bool down = k % 2 == 0;
    const auto start = Clock::now();
    call.caller().Send(down ? "\x1b[B" : "\x1b[A");
    const std::optional<double> taken = call.WaitForBar(down ? 1 : 0, down ? 0 : 1, start);
    if (!taken) return false;
    ms.push_back(*taken);
  }
  return true;
}

int Run(int keys) {
  TempDir dir(std::filesystem::current_path().string());
  RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"});
  {
    UserBase users(dir.path(), false);
    AddCaller(users, kName, HashPassword(kPassword));
  }
  ServeSession server(dir.path(), {"--no-ssh", "--no-rlogin", "--no-http"});
  MenuCall call(server.telnet_port());
  TelnetCaller& caller = call.caller();
  for (const auto& [prompt, answer] : {std::pair{"Name: ", kName}, {"Password: ", kPassword}}) {
    if (!caller.WaitFor(prompt)) {
      std::fprintf(stderr, "no \"%s\" on the way in\n", prompt);
      return 2;
    }
    caller.Send(std::string(answer) + "\r");
  }
  if (!call.WaitForBar(0, 1, Clock::now())) {
    std::fprintf(stderr, "no main menu:\n%s\n", call.screen().Text().c_str());
    return 2;
  }
  std::vector<double> quiet, busy;
  const int block = std::max(2, keys / kBlocks / 2 * 2);  // even: each block ends on item 0
  for (int b = 0; b < kBlocks; ++b) {
    bool drawn = PressKeys(call, block, quiet);
    if (drawn) {
      const DiskSyncer syncer(dir.path());
      drawn = PressKeys(call, block, busy);
    }
    if (!drawn) {
      std::fprintf(stderr, "a key's redraw never came:\n%s\n", call.screen().Text().c_str());
      return 2;
    }
  }
  const double q99 = Percentile(quiet, 0.99), b99 = Percentile(busy, 0.99);
  const double ratio = q99 > 0 ? b99 / q99 : 0.0;
  std::printf(
      "key-to-screen on the main menu over telnet, %zu keys each side\n"
      "  quiet          p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n"
      "  while syncing  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n"
      "  p99 while syncing / quiet %.2fx (goal under 2x): %s\n",
      quiet.size(), Percentile(quiet, 0.5), q99, Percentile(quiet, 1), Percentile(busy, 0.5), b99,
      Percentile(busy, 1), ratio, ratio < 2 ? "met" : "missed");
  return ratio < 2 ? 0 : 1;
}

}  // namespace
}  // namespace grimbo::testing

int main(int argc, char** argv) {
  return grimbo::testing::Run(argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000);
}
