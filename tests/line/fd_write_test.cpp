// FdWrite against a reader that stalls, drains slowly, goes away, and a line
// signal that comes while the write waits.
#include "line/fd_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "line/line_signals.h"

namespace grimbo {
namespace {

using std::chrono::milliseconds;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
    fcntl(write, F_SETPIPE_SZ, 4096);  // the smallest pipe fills soonest
  }
  ~Pipe() {
    CloseRead();
    if (write >= 0) close(write);
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
};

const std::string kScreenful(200 * 1024, 'x');

TEST(FdWrite, AReaderThatTakesNothingIsAStallAfterTheStallTime) {
  Pipe p;
  const WriteResult r = FdWrite(p.write, kScreenful, milliseconds(300));
  EXPECT_EQ(r.end, WriteEnd::kStalled);
  EXPECT_GT(r.written, 0u) << "what fitted went out";
  EXPECT_LT(r.written, kScreenful.size());
  EXPECT_STREQ(WriteEndReason(r.end, 0), "the caller stopped reading");
}

TEST(FdWrite, ASlowReaderIsNoStall) {
  // Each piece the reader takes starts the stall clock afresh, so a line that
  // keeps moving is never cut, however long the whole write takes.
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int fds[2];
    if (socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    } else {
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    }
    const int reader = socket ? fds[1] : fds[0], writer = socket ? fds[0] : fds[1];
    std::string got;
    std::thread drain([&] {
      char buffer[8192];
      for (int i = 0; i < 2000; ++i) {  // bounded: far more rounds than needed
        std::this_thread::sleep_for(milliseconds(5));
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        if (got.size() >= kScreenful.size()) break;
      }
    });
    const WriteResult r = FdWrite(writer, kScreenful, milliseconds(400));
    drain.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(r.end, WriteEnd::kWritten);
    EXPECT_EQ(r.written, kScreenful.size());
    EXPECT_EQ(got, kScreenful) << "nothing lost or doubled";
  }
}

TEST(FdWrite, AReaderThatWentAwayIsAHangUpNotASignal) {
  Pipe p;
  p.CloseRead();
  const WriteResult r = FdWrite(p.write, "hello", milliseconds(1000));
  EXPECT_EQ(r.end, WriteEnd::kClosed);
  EXPECT_EQ(r.written, 0u);
  // The process is alive to see this: SIGPIPE did not end it.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(FdWrite, ALineSignalEndsAStalledWrite) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    LineSignals signals;
    Pipe p;
    std::thread sender([signal] {
      std::this_thread::sleep_for(milliseconds(300));
      kill(getpid(), signal);
    });
    // A stall time far beyond the test's run: only the signal can end it.
    const WriteResult r = FdWrite(p.write, kScreenful, std::chrono::hours(1));
    sender.join();
    EXPECT_EQ(r.end, WriteEnd::kSignalled);
    EXPECT_EQ(PendingLineSignal(), signal);
    EXPECT_STREQ(WriteEndReason(r.end, signal),
                 signal == SIGHUP ? "the caller hung up" : "the call was interrupted");
  }
}

}  // namespace
}  // namespace grimbo
