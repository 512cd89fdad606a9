// Runs grimbo through posix_spawn (no shell), its two outputs into files.
#include "tests/support/grimbo_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/grimbo_argv.h"

// Spawns the binary with its outputs sent to files in a temporary directory, waits for its end,
// then reads the files back and removes them. With files in place of pipes, the child cannot block
// on a full pipe while the parent sits in waitpid.
extern char** environ;

namespace grimbo::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CommandResult RunGrimboCommand(const std::vector<std::string>& args) {
  char pattern[] = "/tmp/grimbo-cmd-XXXXXX";
  // mkdtemp writes the final name over the X's, so pattern has to be a writable array.
  const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
  const std::string out_path = dir + "/out";
  const std::string err_path = dir + "/err";

  GrimboArgv argv(args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CommandResult result;
  pid_t pid = -1;
  // When the spawn fails, status stays -1 and both outputs come back empty.
  if (posix_spawn(&pid, GRIMBO_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Without the retry, an interrupted wait would leave status 0, which reads as a successful
    // exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(dir.c_str());
  return result;
}

}  // namespace grimbo::testing
