// The busy flag: one holder at a time, in this process or another, and a
// flag whose holder died taken over.
#include "common/busy_flag.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

TEST(BusyFlagTest, TakingIsExclusiveAndReleaseRemovesOnlyOurs) {
  TestHost host;
  const std::string path = host.PathOf("GRIMBO.BSY");
  {
    BusyFlag first(path), second(path);
    EXPECT_EQ(first.Take(), BusyResult::kTaken);
    EXPECT_EQ(second.Take(), BusyResult::kBusy);
    second.Release();
    EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
    EXPECT_EQ(host.ReadFile("GRIMBO.BSY"), "");  // the flag is an empty file
  }
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  BusyFlag nowhere(host.PathOf("no/such/dir/GRIMBO.BSY"));
  EXPECT_EQ(nowhere.Take(), BusyResult::kNotCreated);
}

TEST(BusyFlagTest, AFlagWhoseHolderIsGoneIsTakenOver) {
  TestHost host;
  host.WriteFile("GRIMBO.BSY", "");  // left by a node that died: nobody holds its lock
  BusyFlag flag(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(flag.Take(), BusyResult::kTakenOver);
  BusyFlag other(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(other.Take(), BusyResult::kBusy);  // now a live holder has it
  flag.Release();
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

TEST(BusyFlagTest, ALiveHolderInAnotherProcessKeepsIt) {
  TestHost host;
  const std::string path = host.PathOf("GRIMBO.BSY");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    BusyFlag mine(path);
    const char ok = mine.Take() == BusyResult::kTaken ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  BusyFlag flag(path);
  EXPECT_EQ(flag.Take(), BusyResult::kBusy);
  kill(child, SIGKILL);  // the holder dies without removing the file
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
  EXPECT_EQ(flag.Take(), BusyResult::kTakenOver);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace grimbo
