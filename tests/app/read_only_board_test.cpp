// A system directory the sysop's commands may not write in (a read-only
// mount, a board directory of another user): the commands that only look
// work all the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/reachable_binary.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::TempDir;

constexpr uid_t kNobody = 65534;

/// Runs grimbo with args as a user who may not write in dir; its output.
testing::CommandResult RunAsReader(const std::vector<std::string>& args) {
  static const testing::ReachableBinary binary;
  testing::CommandResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    // Root writes anywhere: the command runs as nobody, who owns nothing here.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0 || chdir("/") != 0))
      _exit(99);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    std::vector<std::string> words{binary.path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(binary.path().c_str(), argv.data());
    _exit(98);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = testing::ExitStatusOf(status);
  return result;
}

TEST(ReadOnlyBoard, TheCommandsThatOnlyLookWork) {
  TempDir dir;
  ASSERT_EQ(testing::RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  const CurseRecord record = MakeCurseRecord("Granny Hex", "Shade", 2);
  std::ofstream(dir / "GRIMBO.STF", std::ios::binary)
      .write(reinterpret_cast<const char*>(&record), sizeof record);
  std::string slot("Grimbo : Main menu");
  slot.resize(31, '\0');
  std::ofstream(dir / "ZEPHOL.ON", std::ios::binary) << slot;
  // The board belongs to the reader, but its directory takes no new file.
  if (geteuid() == 0) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const auto before = std::filesystem::directory_iterator(dir.path());
  std::vector<std::string> files_before;
  for (const auto& entry : before) files_before.push_back(entry.path().filename().string());

  const struct {
    std::vector<std::string> args;
    std::string shows;
  } cases[] = {
      {{"user", "show", "Mildred Hexley"}, "alias: Granny Hex\nsecurity: 20\n"},
      {{"user", "list"}, "Esme Nightshade"},
      {{"limits", "list"}, "   10        1000               60\n"},
      {{"who"}, "node 1: Grimbo : Main menu"},
      {{"stats", "victims"}, "Most hated people: 1 curse\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    std::vector<std::string> args{"--sysdir", dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::CommandResult r = RunAsReader(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
  }
  // A command that writes still says why it cannot.
  const testing::CommandResult set = RunAsReader({"--sysdir", dir.path(), "limits", "set", "30",
                                                  "--kb-per-day", "1", "--minutes-per-day", "1"});
  EXPECT_NE(set.status, 0);
  EXPECT_NE(set.out.find("not writable"), std::string::npos) << set.out;

  std::vector<std::string> files_after;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files_after.push_back(entry.path().filename().string());
  std::sort(files_before.begin(), files_before.end());
  std::sort(files_after.begin(), files_after.end());
  EXPECT_EQ(files_after, files_before) << "nothing was made or left";
  chmod(dir.path().c_str(), 0700);
}

}  // namespace
}  // namespace grimbo
