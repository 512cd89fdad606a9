// The busy flag: one holder at a time, in this process or another, and a
// flag whose holder died taken over, something else in its place reported,
// and staging files of dead nodes removed.
#include "common/busy_flag.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

// Drives BusyFlag through the states GRIMBO.BSY can be in when a node wants it. The flag is an
// empty file together with a lock held on it: a held lock makes Take return kBusy, an empty file
// nobody has locked is taken over, and a file with text or something that is no regular file is
// reported and left in place. So what counts is the lock, not whether the file exists, and a node
// that dies does not block the rest. A holder gives the flag back by Release or by going out of
// scope.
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

TEST(BusyFlagTest, AFlagWithTextInItIsTheSysopsClosingAndStays) {
  TestHost host;
  host.WriteFile("GRIMBO.BSY", "closed for the night\n");
  BusyFlag flag(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(flag.Take(), BusyResult::kNotAFlag);
  EXPECT_FALSE(flag.held());
  EXPECT_EQ(NotAFlag(flag),
            "GRIMBO.BSY is a file with text in it (the sysop's closing of the game), not a busy "
            "flag; it keeps every node out until it is removed");
  EXPECT_EQ(host.ReadFile("GRIMBO.BSY"), "closed for the night\n") << "left as the sysop wrote it";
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
  // This read blocks until the child has tried to take the flag; without it the parent could get
  // there first.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  BusyFlag flag(path);
  EXPECT_EQ(flag.Take(), BusyResult::kBusy);
  // SIGKILL cannot be caught, so no destructor runs and the file stays; the kernel drops the lock
  // along with the process.
  kill(child, SIGKILL);  // the holder dies without removing the file
  // Waiting makes sure the process is gone before the next Take, which could otherwise still find
  // the lock held.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
  EXPECT_EQ(flag.Take(), BusyResult::kTakenOver);
  close(ready[0]);
  close(ready[1]);
}

TEST(BusyFlagTest, SomethingThatIsNoFlagIsReportedAsWhatItIs) {
  struct Case {
    const char* found;
    void (*make)(const std::string& path);
  };
  // clang-format off
  const Case cases[] = {
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a symbolic link", [](const std::string& p) { (void)!symlink("/etc/hostname", p.c_str()); }},
      {"a named pipe", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    TestHost host;
    c.make(host.PathOf("GRIMBO.BSY"));
    BusyFlag flag(host.PathOf("GRIMBO.BSY"));
    EXPECT_EQ(flag.Take(), BusyResult::kNotAFlag);
    EXPECT_FALSE(flag.held());
    EXPECT_EQ(NotAFlag(flag), std::string("GRIMBO.BSY is ") + c.found +
                                  ", not a busy flag; it keeps every node out until it is removed");
    flag.Release();
    // symlink_status looks at the link itself; exists on the plain path would follow it and depend
    // on the target.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(host.PathOf("GRIMBO.BSY"))))
        << "left for the sysop";
  }
}

TEST(BusyFlagTest, TheHolderRemovesStagingFilesOfNodesThatAreGone) {
  TestHost host;
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  // Once reaped, the child's number names no process; before that, it would still count as
  // existing.
  waitpid(dead, nullptr, 0);
  const std::string dead_staging = "GRIMBO.BSY." + std::to_string(dead);
  const std::string live_staging = "GRIMBO.BSY." + std::to_string(getppid());
  // Only a name made of the flag's, a dot and nothing but digits is a staging file, so the last
  // three must stay although no process matches them.
  for (const std::string& file : {dead_staging, live_staging, std::string("GRIMBO.BSY.old"),
                                  std::string("GRIMBO.BSY.12x"), std::string("GRIMBO.BSYX.1")})
    host.WriteFile(file, "");
  BusyFlag flag(host.PathOf("GRIMBO.BSY"));
  // kTaken and not kTakenOver: the staging files are there but the flag itself is not.
  ASSERT_EQ(flag.Take(), BusyResult::kTaken);
  EXPECT_FALSE(host.Exists(dead_staging));
  EXPECT_TRUE(host.Exists(live_staging)) << "a live node may be about to link it";
  EXPECT_TRUE(host.Exists("GRIMBO.BSY.old"));
  EXPECT_TRUE(host.Exists("GRIMBO.BSY.12x"));
  EXPECT_TRUE(host.Exists("GRIMBO.BSYX.1"));
}

}  // namespace
}  // namespace grimbo
