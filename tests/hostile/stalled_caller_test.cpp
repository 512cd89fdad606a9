// A caller who stops reading: GRIMBO with its output on a pipe that nobody
// reads. A line signal ends the call within seconds, and so does the stall
// time of BOARD.INI on its own; either way the clean-up runs, the limits are
// stored and the busy flag is released, so no other node stays locked out.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;
using testing::WholeFile;

/// Waits, bounded, for the process to end; its wait status, or nothing.
std::optional<int> WaitFor(pid_t pid, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return std::nullopt;
}

struct StallCase {
  const char* name;
  int signal;  ///< sent once the output is stuck; 0: the stall time alone
  int stall_seconds;
  const char* reason;
};

TEST(StalledCaller, TheCallEndsAndReleasesTheBoard) {
  // clang-format off
  const StallCase cases[] = {
      {"SIGTERM", SIGTERM, 60, "the call was interrupted"},
      {"SIGHUP", SIGHUP, 60, "the caller hung up"},
      {"SIGINT", SIGINT, 60, "the call was interrupted"},
      {"the stall time", 0, 1, "the caller stopped reading"},
  };
  // clang-format on
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(testing::RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
    std::string board = WholeFile(dir / "BOARD.INI");
    board = std::regex_replace(board, std::regex("StallSeconds=60"),
                               "StallSeconds=" + std::to_string(c.stall_seconds));
    std::ofstream(dir / "BOARD.INI") << board;

    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);  // one screen does not fit
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    testing::SpawnOptions files;
    files.stdin_fd = in[0];
    files.stdout_fd = out[1];
    files.stderr_fd = quiet;
    const pid_t pid = testing::SpawnGrimbo({"--sysdir", dir.path(), "run", "GRIMBO", "--user",
                                            "Sysop", "--time-left", "30", "--charset", "utf8"},
                                           files);
    close(quiet);
    ASSERT_GT(pid, 0);
    close(in[0]);
    close(out[1]);

    // The flag is held and the pipe is full: the call is stuck in a write.
    bool stuck = false;
    for (int i = 0; i < 500 && !stuck; ++i) {
      int queued = 0;
      ioctl(out[0], FIONREAD, &queued);
      stuck = std::filesystem::exists(dir / "GRIMBO.BSY") && queued >= 4096;
      if (!stuck) std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(stuck);
    if (c.signal != 0) kill(pid, c.signal);

    const std::optional<int> status = WaitFor(pid, std::chrono::seconds(10));
    if (!status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(in[1]);
    close(out[0]);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal's default action, not by the host";

    EXPECT_FALSE(std::filesystem::exists(dir / "GRIMBO.BSY"));
    EXPECT_FALSE(std::filesystem::exists(dir / "USERDOES.1"));
    EXPECT_NE(WholeFile(dir / "SYSTEM.LOG").find(std::string("GRIMBO ended early: ") + c.reason),
              std::string::npos)
        << WholeFile(dir / "SYSTEM.LOG");
    const testing::CommandResult shown =
        testing::RunGrimboCommand({"--sysdir", dir.path(), "user", "show", "Sysop"});
    EXPECT_NE(shown.out.find("time_left: 30"), std::string::npos)
        << "the call's minutes were stored\n"
        << shown.out;
  }
}

}  // namespace
}  // namespace grimbo
