// SYSTEM.LOG: the form of a line, lines of several nodes writing at once
// that never mix, and a log renamed away by logrotate.
#include "node/system_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

class SystemLogTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;  // fails the test when no directory can be made
  const std::string dir_ = temp_.path();
};

TEST_F(SystemLogTest, ALineHoldsDateTimeNodeAndText) {
  setenv("TZ", "UTC", 1);
  tzset();
  const SystemLog log(dir_, 3);
  EXPECT_EQ(log.Line("Gr_Check 3.1 : Substracting 20 min and 50 KB from user", 1798539900),
            "2026-12-29 10:25:00 Node 3: Gr_Check 3.1 : Substracting 20 min and 50 KB from user\n");
}

TEST_F(SystemLogTest, ControlBytesOfATextNeverBreakTheLine) {
  const SystemLog log(dir_, 1);
  const std::string line = log.Line(
      "Ann\x1b[2J\nNode 2: forged\r\x7F\xc2\x9b"
      "2J\x9b",
      0);
  EXPECT_EQ(line.substr(line.find(": ") + 2),
            "Ann\\x1B[2J\\x0ANode 2: forged\\x0D\\x7F\\xC2\\x9B2J\\x9B\n");
}

TEST_F(SystemLogTest, ALongTextIsCutAndCounted) {
  const SystemLog log(dir_, 0);
  const std::string name(200 * 1024, '\x1b');  // an SSH user name of 200 KB
  const std::string line = log.Line("a wrong password for " + name, 0);
  EXPECT_LT(line.size(), 4 * kMaxLogText);
  EXPECT_NE(line.find("... (204821 bytes in all)\n"), std::string::npos) << line.substr(0, 80);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

TEST_F(SystemLogTest, NodesWritingAtOnceLeaveWholeLines) {
  constexpr int kNodes = 4;
  constexpr int kLines = 300;
  const std::string text(200, 'x');
  for (int node = 1; node <= kNodes; ++node) {
    if (fork() == 0) {
      const SystemLog log(dir_, node);
      for (int i = 0; i < kLines; ++i) log.Write(text + " " + std::to_string(i));
      _exit(0);
    }
  }
  for (int n = 0; n < kNodes; ++n) wait(nullptr);

  std::ifstream in(dir_ + "/SYSTEM.LOG");
  std::map<int, int> next;  // per node, the number its next line must carry
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    const auto at = line.find(" Node ");
    ASSERT_NE(at, std::string::npos) << line;
    const int node = std::atoi(line.c_str() + at + 6);
    const std::string want = text + " " + std::to_string(next[node]++);
    ASSERT_EQ(line.substr(line.find(": ") + 2), want);
  }
  EXPECT_EQ(count, kNodes * kLines);
}

// logrotate renames SYSTEM.LOG away without telling anyone: a log that has
// written before must start the new file with its next line, losing none.
TEST_F(SystemLogTest, ALogRenamedAwayGoesOnInANewFile) {
  const SystemLog log(dir_, 2);
  ASSERT_TRUE(log.Write("before"));
  std::filesystem::rename(log.path(), log.path() + ".1");
  ASSERT_TRUE(log.Write("after"));
  auto text_of = [](const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line.substr(line.find(": ") + 2);
  };
  EXPECT_EQ(text_of(log.path() + ".1"), "before");
  EXPECT_EQ(text_of(log.path()), "after");
}

}  // namespace
}  // namespace grimbo
