// posix_spawn with three pipes, drained with poll(2).
#include "tests/support/pipe_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"
#include "tests/support/grimbo_argv.h"
#include "tests/support/vterm_screen.h"

// POSIX leaves it to the program to declare environ; it is passed on so that the child runs with
// the test's own environment.
extern char** environ;

namespace grimbo::testing {
namespace {

// An end is -1 when it is closed or when pipe2 failed. Closing an end twice does nothing, so the
// destructor can run after the early closes on every return path.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec leaves the child with just the copies made by dup2. If it also inherited the
    // write end of its own input, it would never see the end of that input.
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

}  // namespace

PipeCall RunOverPipes(const std::vector<std::string>& args, std::string_view input,
                      std::chrono::milliseconds timeout) {
  Pipe in, out, err;
  GrimboArgv argv(args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  PipeCall call;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, GRIMBO_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends even when the spawn failed. An output pipe reports its
  // end only once every write end is closed, so a copy kept here would hold the loop below until
  // the time-out.
  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  if (spawned != 0) return call;

  // The caller's bytes fit the pipe; a program that ends early may leave
  // them unread, which is no error here.
  signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t sent = write(in.write, input.data(), input.size());
  in.CloseWrite();

  const auto end = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  while (out.read >= 0 || err.read >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    // A time-out or an interrupted poll goes back to the deadline check. A pipe already closed has
    // descriptor -1, which poll skips, leaving its revents 0.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      Pipe& pipe = i == 0 ? out : err;
      std::string& text = i == 0 ? call.out : call.err;
      char buffer[4096];
      const ssize_t n = read(pipe.read, buffer, sizeof buffer);
      if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        pipe.CloseRead();
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3 and a death by SIGSEGV (11) gives 139, while a run killed at the
  // deadline gives -1, not 137.
  call.status = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return call;
}

std::string Cp437TerminalBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x80 are the same single byte in UTF-8, so escape sequences keep their form.
    if (b < 0x80)
      out += c;
    else
      out += Utf8Of(kCp437ToUnicode[b]);
  }
  return out;
}

}  // namespace grimbo::testing
