// The browser's call end to end on grimbo serve, with a WebSocket client of
// the test's own in place of the page (the browser test drives the real
// page): the call is an ordinary one, and a browser that vanishes in the
// middle of it is a hang-up that loses nothing: the curse placed stays
// placed and paid, the caller is logged off and the node comes free. A
// browser call whose process is killed is cleaned up as a telnet call is.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/activity_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/serve_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"
#include "tests/support/web_socket_caller.h"

namespace grimbo::testing {
namespace {

/// The page's side of a call: a WebSocket whose screen bytes go to libvterm.
class BrowserCall {
 public:
  explicit BrowserCall(int port) : ws_(port) {}

  void Send(const std::string& keys) { ws_.Send(keys); }

  /// Reads the call's screen until it shows text, for at most 15 s.
  bool WaitForText(std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!screen_.Shows(text)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::string bytes;
      if (!ws_.Read(bytes)) return false;
      screen_.Feed(bytes);
    }
    return true;
  }

  /// Reads until the connection ends, for at most 15 s; true when it did.
  bool SeesTheEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      std::string ignored;
      if (!ws_.Read(ignored)) return true;
    }
    return false;
  }

  void Vanish() { ws_.Vanish(); }

  const VtermScreen& screen() const { return screen_; }

 private:
  WebSocketCaller ws_;
  VtermScreen screen_;
};

/// A new caller signs up as name (no alias) and curses the user that victim
/// finds, shown as found, in the head; the call waits at "Hit [ENTER]".
::testing::AssertionResult SignUpAndCurse(BrowserCall& call, const std::string& name,
                                          const std::string& password, const std::string& victim,
                                          const std::string& found) {
  const struct {
    std::string wait;
    std::string send;
  } steps[] = {
      {"Name:", name + "\r"},
      {"Nobody here is called " + name + ". Sign up as a new user? [Y/n]", "y"},
      {"Password:", password + "\r"},
      {"Again:", password + "\r"},
      {"An alias other callers may know you by", "\r"},
      {"Grimbo Main Menu", "\r"},
      {"Enter name or alias of the user to curse :", victim + "\r"},
      {found, ""},
      {"Curse this person ?", "y"},
      {"Where do you want the pin ?", "\r"},
      {"Hit [ENTER] to continue", ""},
  };
  for (const auto& step : steps) {
    if (!call.WaitForText(step.wait))
      return ::testing::AssertionFailure() << "no \"" << step.wait << "\" on\n"
                                           << call.screen().Text();
    call.Send(step.send);
  }
  return ::testing::AssertionSuccess();
}

TEST(WebServeTest, ABrowserThatVanishesMidCallIsAHangUpThatLosesNothing) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  ServeSession serve(dir.path());
  ASSERT_GT(serve.http_port(), 0) << serve.log();

  BrowserCall call(serve.http_port());
  ASSERT_TRUE(
      SignUpAndCurse(call, "Vera Vanish", "gone in a flash", "Nightshade", "Esme Nightshade"));
  call.Vanish();

  EXPECT_TRUE(serve.WaitForLog("the call of Vera Vanish on node 1 (web from 127.0.0.1) ended"))
      << serve.log();
  const std::string log = WholeFile(dir / "SYSTEM.LOG");
  EXPECT_NE(log.find("Vera Vanish logged off"), std::string::npos) << log;
  EXPECT_NE(log.find("the caller hung up"), std::string::npos) << log;
  EXPECT_EQ(WholeFile(dir / "GRIMBO.STF").size(), 53u);
  EXPECT_EQ(WholeFile(dir / "GRIMBO.CRS").size(), 53u);
  const std::string user =
      RunGrimboCommand({"--sysdir", dir.path(), "user", "show", "Vera Vanish"}).out;
  EXPECT_EQ(user.find("kb_today: 0\n"), std::string::npos) << user;  // the pin was paid
  // The node is free again: no activity left, no caller on it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string who;
  do {
    who = RunGrimboCommand({"--sysdir", dir.path(), "who"}).out;
  } while (who.find("node 1: free") == std::string::npos &&
           std::chrono::steady_clock::now() < until &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(100)), true));
  EXPECT_NE(who.find("node 1: free"), std::string::npos) << who;
}

TEST(WebServeTest, ABrowserCallersAccentsAreCp437Inside) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "user", "add", "J\xc3\xbcrgen M\xc3\xbcller"})
                .status,
            0);
  ServeSession serve(dir.path());
  BrowserCall call(serve.http_port());
  // Typed in the page's UTF-8, and drawn so on its screen.
  ASSERT_TRUE(SignUpAndCurse(call, "Zo\xc3\xab M\xc3\xbcller", "accents-ok", "j\xc3\xbcrgen",
                             "J\xc3\xbcrgen M\xc3\xbcller"));
  call.Vanish();

  // e diaeresis is 0x89 and u umlaut 0x81 in USERS.DB and in the record.
  const std::string crs = WholeFile(dir / "GRIMBO.CRS");
  ASSERT_EQ(crs.size(), 53u);
  EXPECT_EQ(crs.substr(0, 14), std::string("J\x81rgen M\x81ller\0", 14));
  EXPECT_EQ(crs.substr(26, 11), std::string("Zo\x89 M\x81ller\0", 11));
  const std::string user =
      RunGrimboCommand({"--sysdir", dir.path(), "user", "show", "Zo\xc3\xab M\xc3\xbcller"}).out;
  EXPECT_TRUE(user.starts_with("name: Zo\xc3\xab M\xc3\xbcller\n")) << user;
}

TEST(WebServeTest, ABrowserCallWhoseProcessIsKilledEndsLikeATelnetCall) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  ServeSession serve(dir.path());
  BrowserCall call(serve.http_port());
  ASSERT_TRUE(
      SignUpAndCurse(call, "Kit Killed", "gone in a flash", "Nightshade", "Esme Nightshade"));
  ASSERT_TRUE(std::filesystem::exists(dir / "USERDOES.1"));
  ASSERT_EQ(serve.Calls().size(), 1u);

  // The browser's call is a process of its own, and the server holds no
  // byte of it: killing that process ends this call and nothing else.
  kill(serve.Calls()[0], SIGKILL);
  EXPECT_TRUE(call.SeesTheEnd());
  ASSERT_TRUE(serve.WaitForLog(
      "the call of Kit Killed on node 1 (web from 127.0.0.1) ended, killed by signal 9"))
      << serve.log();
  EXPECT_TRUE(serve.WaitForLog("its USERDOES and ZEPHOL.ON slot are cleared")) << serve.log();
  EXPECT_FALSE(std::filesystem::exists(dir / "USERDOES.1"));
  EXPECT_EQ(ReadNodeSlots(dir / "ZEPHOL.ON").Text(1), "");
  // The node is free for the next browser.
  BrowserCall again(serve.http_port());
  EXPECT_TRUE(again.WaitForText("Name:")) << again.screen().Text();
}

TEST(WebServeTest, TheWebListenerIsSetLikeTheOthers) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  {
    ServeSession serve(dir.path(), {"--no-http"});
    EXPECT_EQ(serve.http_port(), 0) << serve.log();
    EXPECT_EQ(serve.log().find("listening for http"), std::string::npos) << serve.log();
  }
  struct Case {
    std::vector<std::string> args;
    std::string board_ini;
    std::string error;
  };
  // clang-format off
  const Case cases[] = {
      {{"--no-telnet", "--no-ssh", "--no-rlogin", "--no-http"}, "",
       "grimbo: every listener is turned off\n"},
      {{"--no-telnet", "--no-ssh", "--no-rlogin", "--http", "web"}, "",
       "grimbo: not an [ADDR:]PORT for http: web\n"},
      {{"--no-telnet", "--no-ssh", "--no-rlogin"}, "HttpPort=80a\n", "HttpPort must be"},
  };
  // clang-format on
  for (const Case& c : cases) {
    if (!c.board_ini.empty()) {
      std::ofstream(dir / "BOARD.INI", std::ios::trunc) << c.board_ini;
    }
    std::vector<std::string> args = {"--sysdir", dir.path(), "serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult result = RunGrimboCommand(args);
    EXPECT_EQ(result.status, 1) << c.error;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace grimbo::testing
