// StdioTerminal's way out when the process crashes: the restore bytes reach
// the caller's terminal even when the crash is a stack overflow, which leaves
// no stack for an ordinary signal handler to run on.
#include "line/stdio_terminal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace grimbo {
namespace {

/// Goes deeper until the stack is gone; the bound is never reached.
int Deeper(long depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth > (1L << 40)) return frame[0];
  return Deeper(depth + 1) + frame[0];
}

TEST(StdioTerminal, AStackOverflowStillGivesTheTerminalBack) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    StdioTerminal terminal;
    terminal.SetRestoreBytes("\x1b[0m\x1b[?25h<restored>");
    _exit(Deeper(0));
  }
  close(out[1]);
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(seen, "\x1b[0m\x1b[?25h<restored>");
  ASSERT_TRUE(WIFSIGNALED(status)) << "the crash takes its course";
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

}  // namespace
}  // namespace grimbo
