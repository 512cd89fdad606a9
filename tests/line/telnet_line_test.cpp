// TelnetLine over a descriptor line on one end of a socket pair, as a door's
// passthrough and as a server; the test plays the caller's telnet client on
// the other end.
#include "line/telnet_line.h"

#include "line/fd_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

namespace grimbo {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void ClientSends(std::string_view bytes) {
    ASSERT_EQ(send(fds_[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  std::string ClientGets() {
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  /// The door's line: the board's socket, passed through.
  std::unique_ptr<TelnetLine> Passthrough() {
    return std::make_unique<TelnetLine>(std::make_unique<FdLine>(fds_[0]),
                                        TelnetRole::kPassthrough);
  }
  /// A telnet call of grimbo serve.
  std::unique_ptr<TelnetLine> Server() {
    return std::make_unique<TelnetLine>(
        std::make_unique<FdLine>(fds_[0], LineSetup{.stall = 2s, .served = true}),
        TelnetRole::kServer);
  }
  std::string Keys(TelnetLine& line) {
    std::string keys;
    line.Read(keys, 50ms);
    return keys;
  }
  /// Reads until want bytes came or a bounded number of tries ran out.
  std::string ReadKeys(TelnetLine& line, std::size_t want) {
    std::string keys;
    for (int i = 0; i < 50 && keys.size() < want && line.Read(keys, 20ms);) ++i;
    return keys;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(TelnetLineTest, ReadsKeysWithoutTheProtocolAndAnswersNothing) {
  auto telnet = Passthrough();
  TelnetLine& line = *telnet;
  ClientSends(
      "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
      "J\r\0o\xff\xff\r\n"s);
  EXPECT_EQ(ReadKeys(line, 5), "J\ro\xff\r");
  EXPECT_EQ(ClientGets(), "") << "the board's modes are left alone";
  EXPECT_EQ(line.Gone(), "");
}

TEST_F(TelnetLineTest, DrawsWithEveryFF_Doubled) {
  auto telnet = Passthrough();
  TelnetLine& line = *telnet;
  line.Write("\x1b[1;1H\xdb\xff\xfd");
  EXPECT_EQ(ClientGets(), "\x1b[1;1H\xdb\xff\xff\xfd");
}

TEST_F(TelnetLineTest, AClosedConnectionIsAHangUp) {
  auto telnet = Passthrough();
  TelnetLine& line = *telnet;
  ClientSends("x");
  close(fds_[1]);
  fds_[1] = -1;
  std::string keys;
  bool up = true;
  for (int i = 0; i < 50 && up; ++i) up = line.Read(keys, 20ms);
  EXPECT_FALSE(up);
  EXPECT_EQ(keys, "x");
  EXPECT_EQ(line.Gone(), "the caller hung up");
  line.Write("more");  // no SIGPIPE, nothing thrown
  EXPECT_EQ(line.Gone(), "the caller hung up");
}

TEST_F(TelnetLineTest, GivesTheTerminalBackOnTheWayOut) {
  {
    auto telnet = Passthrough();
    TelnetLine& line = *telnet;
    line.SetRestoreBytes("\x1b[0m");
  }
  EXPECT_EQ(ClientGets(), "\x1b[0m");
}

TEST_F(TelnetLineTest, AServerNegotiatesAndFiltersBothWays) {
  auto line = Server();
  line->Negotiate();
  EXPECT_EQ(ClientGets(),
            "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f\xff\xfd\x18"s);
  // The client agrees to TTYPE: the server asks for the type.
  ClientSends("\xff\xfb\x18"s);
  EXPECT_EQ(Keys(*line), "");
  EXPECT_EQ(ClientGets(), "\xff\xfa\x18\x01\xff\xf0"s);
  // Keys with commands between them; an unknown option is refused.
  ClientSends(
      "Ze\xff\xf1"
      "d\xff\xfa\x18\x00"
      "ANSI-BBS\xff\xf0\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
      "\xff\xfd\x63\xff\xff\r\n"s);
  EXPECT_EQ(Keys(*line), "Zed\xff\r"s);
  EXPECT_EQ(line->terminal_type(), "ANSI-BBS");
  EXPECT_EQ(line->columns(), 80);
  EXPECT_EQ(line->rows(), 24);
  EXPECT_EQ(ClientGets(), "\xff\xfc\x63"s);
  // 0xFF on the screen (a CP437 glyph) goes out doubled.
  line->Write(
      "a\xff"
      "b"s);
  EXPECT_EQ(ClientGets(),
            "a\xff\xff"
            "b"s);
  EXPECT_EQ(line->Gone(), "");
}

// A client that types at once: the name comes before its terminal type, and
// the prompt waits for the type without losing the keys. A client that
// refuses TTYPE or speaks no telnet costs the wait and nothing more.
TEST_F(TelnetLineTest, TheTerminalTypeIsAwaitedAndKeysTypedMeanwhileKept) {
  const struct {
    const char* what;
    std::string client;  ///< what the client sends after the server's offers
    std::chrono::milliseconds wait;
    const char* type;
  } cases[] = {
      {"names its type after the keys", "J\xc3\xbcrgen\xff\xfb\x18\xff\xfa\x18\x00xterm\xff\xf0"s,
       5s, "xterm"},
      {"refuses TTYPE", "J\xc3\xbcrgen\xff\xfc\x18"s, 100ms, ""},
      {"speaks no telnet", "J\xc3\xbcrgen"s, 100ms, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto line = Server();
    line->Negotiate();
    ClientGets();
    ClientSends(c.client);
    const auto start = std::chrono::steady_clock::now();
    line->AwaitTerminalType(c.wait, c.wait);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.wait + 1s);
    EXPECT_EQ(line->terminal_type(), c.type);
    EXPECT_EQ(Keys(*line), "J\xc3\xbcrgen"s);
    EXPECT_EQ(line->Gone(), "");
  }
}

// A client that agreed to TTYPE on a slow machine: its type comes after the
// short wait, and is still awaited.
TEST_F(TelnetLineTest, AClientThatAgreedToTtypeIsAwaitedLonger) {
  auto line = Server();
  line->Negotiate();
  ClientGets();
  ClientSends("\xff\xfb\x18Zed"s);
  std::thread late([this] {
    std::this_thread::sleep_for(300ms);
    ClientSends("\xff\xfa\x18\x00SyncTERM\xff\xf0"s);
  });
  line->AwaitTerminalType(50ms, 5s);
  late.join();
  EXPECT_EQ(line->terminal_type(), "SyncTERM");
  EXPECT_EQ(Keys(*line), "Zed");
}

TEST_F(TelnetLineTest, AHugeSubnegotiationIsDroppedWhole) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "server" : "passthrough");
    auto line = server ? Server() : Passthrough();
    std::string keys;
    ClientSends("A\xff\xfa\x18\x00"s);
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 32; ++i) {  // 128 KB, far past libtelnet's bound
      ClientSends(chunk);
      keys += Keys(*line);
    }
    ClientSends(
        "\xff\xf0"
        "B"s);
    keys += Keys(*line);
    EXPECT_EQ(keys, "AB");
    EXPECT_EQ(line->Gone(), "");
  }
}

TEST_F(TelnetLineTest, TheRestoreBytesTakenAreSentByNobodyElse) {
  {
    auto line = Server();
    line->SetRestoreBytes("\x1b[0m");
    EXPECT_EQ(line->TakeRestoreBytes(), "\x1b[0m");
    line->WriteLast("bye");
  }
  EXPECT_EQ(ClientGets(), "bye");
}

}  // namespace
}  // namespace grimbo
