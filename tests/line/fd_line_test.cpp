// FdLine on one end of a socket pair: what a line signal means on each kind
// of line, the last words that go out even then, and a hang-up seen while
// a served line sleeps.
#include "line/fd_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace grimbo {
namespace {

using namespace std::chrono_literals;

// Connects an FdLine to one end of a socket pair and reads the other end as the caller would, to
// see what was sent and why the line ended. SocketPair owns both descriptors and outlives the
// lines, so two lines can use the same end in turn. Peer takes what has already arrived without
// waiting, so a check covers just the bytes sent since the previous one.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  std::string Peer() {
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  int fds[2] = {-1, -1};
};

TEST(FdLineTest, ALineSignalEndsEachKindOfLineForItsOwnReason) {
  struct Case {
    bool served;
    int signal;
    const char* gone;
  } cases[] = {
      {false, SIGHUP, "the caller hung up"},       {false, SIGTERM, "the call was interrupted"},
      {false, SIGINT, "the call was interrupted"}, {true, SIGTERM, "the board is going down"},
      {true, SIGINT, "the board is going down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.served ? "served " : "own ") + std::to_string(c.signal));
    SocketPair pair;
    std::optional<LineSignals> process;  // a served call's process holds them
    // Created before the line and so destroyed after it, the signal holder covers the line's whole
    // life.
    if (c.served) process.emplace();
    FdLine line(pair.fds[0], LineSetup{.stall = 2s, .served = c.served});
    line.Write("up");
    EXPECT_EQ(pair.Peer(), "up");
    raise(c.signal);
    std::string keys;
    EXPECT_FALSE(line.Read(keys, 10ms));
    EXPECT_EQ(line.Gone(), c.gone);
    // Once the line is gone an ordinary Write is dropped while WriteLast still gets through.
    line.Write("not now");
    line.WriteLast("last words");
    EXPECT_EQ(pair.Peer(), "last words");
  }
}

TEST(FdLineTest, AServedLineSeesAHangUpWhileItSleeps) {
  SocketPair pair;
  LineSignals process;
  FdLine line(pair.fds[0], LineSetup{.stall = 2s, .served = true});
  close(pair.fds[1]);
  // Marks the descriptor as closed so the destructor does not close the same number again, which
  // by then could belong to something else.
  pair.fds[1] = -1;
  const auto start = std::chrono::steady_clock::now();
  line.Sleep(10s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(line.Gone(), "the caller hung up");
}

TEST(FdLineTest, RestoreBytesGoOutOnceWhoeverSendsThem) {
  SocketPair pair;
  {
    FdLine line(pair.fds[0]);
    // The bytes wait in the line until its destructor sends them at the closing brace.
    line.SetRestoreBytes("\x1b[0m");
  }
  EXPECT_EQ(pair.Peer(), "\x1b[0m") << "sent on the way out";
  {
    FdLine line(pair.fds[0]);
    line.SetRestoreBytes("\x1b[0m");
    line.Write(line.TakeRestoreBytes() + "Goodbye");
  }
  EXPECT_EQ(pair.Peer(), "\x1b[0mGoodbye") << "taken, then not sent again";
}

}  // namespace
}  // namespace grimbo
