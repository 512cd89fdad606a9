// The ban list against a real grimbo serve: a banned address and a banned
// network are closed at accept without a byte, other addresses are served,
// and bans added or lifted while the server runs hold from the next
// connection on. The sysop's commands keep one canonical entry a network.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/grimbo_process.h"
#include "tests/support/serve_session.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;

class ServeBanTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunGrimboOn(dir_.path(), {"init", "--demo"}).status, 0); }
  CommandResult Ban(std::vector<std::string> args) {
    args.insert(args.begin(), "ban");
    return RunGrimboOn(dir_.path(), std::move(args));
  }
  /// A telnet caller from from is greeted within 2 s.
  static bool Greeted(int port, const std::string& from) {
    SocketCaller caller(port, from);
    return caller.WaitFor("Name: ", 2s);
  }
  /// A caller from from is closed on at once, sent nothing.
  static bool ClosedUnread(int port, const std::string& from) {
    SocketCaller caller(port, from);
    return caller.WaitForClose(2s) && caller.received().empty();
  }
  TempDir dir_;
};

TEST_F(ServeBanTest, BannedAddressesAndNetworksAreClosedAtAcceptOthersServed) {
  ASSERT_EQ(Ban({"add", "127.0.0.2", "--reason", "spam"}).status, 0);
  ASSERT_EQ(Ban({"add", "127.0.3.9/24"}).status, 0);
  ServeSession serve(dir_.path());

  EXPECT_TRUE(ClosedUnread(serve.telnet_port(), "127.0.0.2"));
  EXPECT_TRUE(serve.WaitForLog("refused 127.0.0.2 (telnet): banned by 127.0.0.2 (spam)"))
      << serve.log();
  EXPECT_TRUE(ClosedUnread(serve.telnet_port(), "127.0.3.77"));
  EXPECT_TRUE(ClosedUnread(serve.http_port(), "127.0.3.1"));  // every protocol
  EXPECT_TRUE(Greeted(serve.telnet_port(), "127.0.0.1"));
  EXPECT_TRUE(Greeted(serve.telnet_port(), "127.0.4.1"));

  // Changes reach the running server at its next connection.
  ASSERT_EQ(Ban({"add", "127.0.0.5"}).status, 0);
  ASSERT_EQ(Ban({"remove", "127.0.0.2"}).status, 0);
  EXPECT_TRUE(ClosedUnread(serve.telnet_port(), "127.0.0.5"));
  EXPECT_TRUE(Greeted(serve.telnet_port(), "127.0.0.2"));
}

TEST_F(ServeBanTest, TheCommandsKeepOneCanonicalEntryANetwork) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  ///< what standard output or the error holds
  } steps[] = {
      {{"add", "10.1.2.3/8", "--reason", "a flood"}, 0, "banned 10.0.0.0/8"},
      {{"add", "10.0.0.0/8", "--reason", "floods"}, 0, "already banned"},
      {{"add", "2001:DB8::1/32"}, 0, "banned 2001:db8::/32"},
      {{"add", "10.0.0.0/40"}, 1, "not an IPv4 or IPv6 ADDR[/PREFIX]: 10.0.0.0/40"},
      {{"add", "example.org"}, 1, "not an IPv4 or IPv6"},
      {{"list"}, 0, "10.0.0.0/8  "},
      {{"remove", "192.0.2.1"}, 1, "not banned: 192.0.2.1"},
      {{"remove", "2001:db8:0::/32"}, 0, "lifted the ban on 2001:db8::/32"},
  };
  for (const auto& step : steps) {
    const CommandResult r = Ban(step.args);
    EXPECT_EQ(r.status, step.status) << step.args[0] << " " << r.err;
    EXPECT_NE((r.out + r.err).find(step.out), std::string::npos) << r.out << r.err;
  }
  const CommandResult list = Ban({"list"});
  EXPECT_NE(list.out.find("10.0.0.0/8"), std::string::npos);
  EXPECT_NE(list.out.find("floods"), std::string::npos);  // the reason updated
  EXPECT_EQ(list.out.find("a flood"), std::string::npos);
  EXPECT_EQ(list.out.find("2001:db8"), std::string::npos);
}

}  // namespace
}  // namespace grimbo::testing
