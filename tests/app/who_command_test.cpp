// grimbo who: a line per node from ZEPHOL.ON and USERDOES.<node>, free nodes
// included, and nothing of a slot's bytes reaching the terminal raw.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "node/node_call_lock.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::CommandResult;
using testing::RunGrimboCommand;
using testing::TempDir;

// Builds small boards by hand, runs grimbo who on them and compares the output line by line. The
// slot files hold texts padded to a fixed width, while a node's call lock tells whether a call is
// live. Tests therefore hold NodeCallLock objects, or fork a process that holds one, and keep them
// until the command has ended.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pads with zero bytes to the slot's width and would cut a longer text. With 31 bytes a slot, node
// 5's text in ZEPHOL.ON starts at byte 4 * 31 = 124.
std::string Field(const std::string& text, std::size_t size) {
  std::string field = text;
  field.resize(size, '\0');
  return field;
}

TEST(WhoCommandTest, ListsEveryNodeOfTheBoardFreeWithoutSlots) {
  TempDir dir;
  Write(dir / "BOARD.INI", "Nodes = 3\n");
  const CommandResult r = RunGrimboCommand({"--sysdir", dir.path(), "who"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "node 1: free\nnode 2: free\nnode 3: free\n");
}

TEST(WhoCommandTest, ShowsEachSlotsOneText) {
  TempDir dir;
  Write(dir / "BOARD.INI", "Nodes = 3\n");
  Write(dir / "ZEPHOL.ON", Field("Grimbo : \x1b[2JMain menu", 31) +
                               Field("Grimbo : Main menu", 31) + Field("", 31) + Field("", 31) +
                               Field("GR_STATS : Victims", 31));
  // Differs from node 1's slot in ZEPHOL.ON; the expected line shows that the slot is the text
  // used.
  Write(dir / "USERDOES.1", Field("Grimbo : Viewing help", 22));
  Write(dir / "USERDOES.2", Field("Grimbo : Main menu", 22));
  Write(dir / "USERDOES.3", Field("left behind", 22));
  // Calls are on nodes 1, 2 and 5.
  const NodeCallLock one(dir.path(), 1), two(dir.path(), 2), five(dir.path(), 5);
  // Node 4 is past Nodes = 3 and has no call, so it gets no line; node 5 is past it too but is
  // listed for its live call.
  const CommandResult r = RunGrimboCommand({"--sysdir", dir.path(), "who"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "node 1: Grimbo : \\x1B[2JMain menu\n"
            "node 2: Grimbo : Main menu\n"
            "node 3: free\n"
            "node 5: GR_STATS : Victims\n");
}

TEST(WhoCommandTest, ASlotThatNoLiveCallHoldsIsStale) {
  TempDir dir;
  Write(dir / "BOARD.INI", "Nodes = 3\n");
  Write(dir / "ZEPHOL.ON", Field("Grimbo : Main menu", 31) + Field("Grimbo : Main menu", 31) +
                               Field("Grimbo : Viewing help", 31));
  for (int node = 1; node <= 3; ++node)
    Write(dir / ("USERDOES." + std::to_string(node)), Field("Grimbo : Main menu", 22));
  // Node 1's call is killed (its lock goes with the process); node 2 never
  // had a lock file; node 3's call goes on.
  const pid_t killed = fork();
  if (killed == 0) {
    NodeCallLock lock(dir.path(), 1);
    // Keeps the lock held until the kill below.
    pause();
    _exit(0);
  }
  // Taken after the fork, so the child has no copy of this lock.
  const NodeCallLock three(dir.path(), 3);
  // Up to 500 * 10 ms = 5 seconds for the child to make its lock file, then as long again for the
  // lock.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / "NODE.1"); ++i) usleep(10000);
  for (int i = 0; i < 500 && !NodeHoldsCall(dir.path(), 1); ++i) usleep(10000);
  ASSERT_TRUE(NodeHoldsCall(dir.path(), 1));
  kill(killed, SIGKILL);
  // kill returns before the process is gone; the wait makes sure its lock is released before who
  // looks.
  waitpid(killed, nullptr, 0);
  const CommandResult r = RunGrimboCommand({"--sysdir", dir.path(), "who"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "node 1: Grimbo : Main menu [stale: no call on this node]\n"
            "node 2: Grimbo : Main menu [stale: no call on this node]\n"
            "node 3: Grimbo : Viewing help\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "NODE.2")) << "who makes no file";
}

TEST(WhoCommandTest, AMissingSystemDirectoryIsOneErrorLine) {
  TempDir dir;
  const CommandResult r = RunGrimboCommand({"--sysdir", dir / "nowhere", "who"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("grimbo: ", 0), 0u) << r.err;
  // The first line break is the last character, so there is exactly one line. The check before it
  // rules out an empty text.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
}  // namespace grimbo
