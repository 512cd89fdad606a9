// A node's lock: one call's at a time, in this process or another, gone
// with the process that held it, kept by a call it was handed to, and
// looked at by who without being taken.
#include "node/node_call_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

TEST(NodeCallLockTest, ANodeIsOneCallsAndWhoOnlyLooks) {
  TempDir dir;
  EXPECT_FALSE(NodeHoldsCall(dir.path(), 1));  // no call was ever there
  {
    NodeCallLock first(dir.path(), 1);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(NodeHoldsCall(dir.path(), 1));
    NodeCallLock second(dir.path(), 1);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.in_use());
    EXPECT_TRUE(first.held()) << "the refused call took nothing";
  }
  EXPECT_FALSE(NodeHoldsCall(dir.path(), 1));
  EXPECT_TRUE(NodeCallLock(dir.path(), 1).held());
}

TEST(NodeCallLockTest, ALockGoesWithAKilledProcessAndStaysWithTheCallItWasHandedTo) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    NodeCallLock lock(dir.path(), 2);
    [[maybe_unused]] const ssize_t n = write(ready[1], lock.held() ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  EXPECT_EQ(said, 'y');
  EXPECT_TRUE(NodeCallLock(dir.path(), 2).in_use());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_FALSE(NodeHoldsCall(dir.path(), 2));

  // The server takes the lock and hands the call a copy of its descriptor:
  // the call holds the node when the server's copy is gone.
  auto server = std::make_unique<NodeCallLock>(dir.path(), 2);
  ASSERT_TRUE(server->held());
  const NodeCallLock call(dup(server->fd()));
  server.reset();
  EXPECT_TRUE(NodeHoldsCall(dir.path(), 2));
  EXPECT_TRUE(NodeCallLock(dir.path(), 2).in_use());
  close(ready[0]);
  close(ready[1]);
}

TEST(NodeCallLockTest, TheLowestFreeNodeIsTaken) {
  TempDir dir;
  const NodeCallLock one(dir.path(), 1), three(dir.path(), 3);
  std::unique_ptr<NodeCallLock> lock;
  EXPECT_EQ(TakeLowestFreeNode(dir.path(), 3, lock), 2);
  ASSERT_TRUE(lock && lock->held());
  std::unique_ptr<NodeCallLock> none;
  EXPECT_EQ(TakeLowestFreeNode(dir.path(), 3, none), 0);
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace grimbo::testing
