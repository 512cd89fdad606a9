// TelnetLine on one end of a socket pair; the test plays the caller's
// telnet client on the other.
#include "node/telnet_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace grimbo {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Tests TelnetLine over a local socket pair: the line is given fds_[0], and the test sends and
// receives on fds_[1] as the caller. Telnet commands must vanish from the keys, drawn bytes must
// arrive escaped, and a closed peer must end the reading. TearDown closes both ends, so a test
// that closes one itself has to set it to -1.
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
  /// Reads until want bytes came or a bounded number of tries ran out.
  std::string ReadKeys(TelnetLine& line, std::size_t want) {
    std::string keys;
    for (int i = 0; i < 50 && keys.size() < want && line.Read(keys, 20ms);) ++i;
    return keys;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(TelnetLineTest, ReadsKeysWithoutTheProtocolAndAnswersNothing) {
  TelnetLine line(fds_[0]);
  ClientSends(
      "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
      "J\r\0o\xff\xff\r\n"s);
  // The commands are taken out; then CR NUL becomes CR, a doubled 0xFF becomes one, and CR LF
  // becomes CR: five keys.
  EXPECT_EQ(ReadKeys(line, 5), "J\ro\xff\r");
  EXPECT_EQ(ClientGets(), "") << "the board's modes are left alone";
  EXPECT_EQ(line.Gone(), "");
}

TEST_F(TelnetLineTest, DrawsWithEveryFF_Doubled) {
  TelnetLine line(fds_[0]);
  line.Write("\x1b[1;1H\xdb\xff\xfd");
  EXPECT_EQ(ClientGets(), "\x1b[1;1H\xdb\xff\xff\xfd");
}

TEST_F(TelnetLineTest, AClosedConnectionIsAHangUp) {
  TelnetLine line(fds_[0]);
  ClientSends("x");
  close(fds_[1]);
  fds_[1] = -1;
  std::string keys;
  bool up = true;
  // The byte sent before the close must still be delivered, so reading goes on until Read reports
  // the end.
  for (int i = 0; i < 50 && up; ++i) up = line.Read(keys, 20ms);
  EXPECT_FALSE(up);
  EXPECT_EQ(keys, "x");
  EXPECT_EQ(line.Gone(), "the caller hung up");
  line.Write("more");  // no SIGPIPE, nothing thrown
  EXPECT_EQ(line.Gone(), "the caller hung up");
}

TEST_F(TelnetLineTest, GivesTheTerminalBackOnTheWayOut) {
  {
    TelnetLine line(fds_[0]);
    line.SetRestoreBytes("\x1b[0m");
  }
  // The destructor sends these bytes, hence the inner scope above.
  EXPECT_EQ(ClientGets(), "\x1b[0m");
}

}  // namespace
}  // namespace grimbo
