// posix_spawn (no shell); a run on pipes drained with poll(2).
#include "tests/support/grimbo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Programs are started through SpawnGrimbo, which builds the argument and environment vectors,
// applies the redirections and gives back a pid or -1. RunTimed and RunGrimboCommand build on it:
// they pass the child its pipe ends, close their own copies, write the input and close that pipe
// too, then wait for the child. RunTimed discards the output and measures, while RunGrimboCommand
// collects both outputs against a deadline.
extern char** environ;

namespace grimbo::testing {
namespace {

/// Owns the strings of an argument or environment vector for as long as
/// the spawn needs them.
class CStrings {
 public:
  void Add(std::string text) { text_.push_back(std::move(text)); }
  // Rebuilds the pointers on each call, because adding a string can move the others. The result
  // holds until the next Add or data call.
  char** data() {
    pointers_.clear();
    for (std::string& t : text_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// An entry without '=' is all name: find gives npos, and substr then takes the whole string.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// An inherited entry is dropped when a change names it, whether to set or to remove it. With
// HOME=/a inherited and the changes HOME=/b, HOME, the first loop drops HOME=/a, the second passes
// over HOME=/b because a later change has its name, and the bare HOME adds nothing, so the child
// has no HOME.
CStrings Environment(const std::vector<std::string>& changes) {
  CStrings env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool changed = false;
    for (const std::string& c : changes) changed = changed || NameOf(c) == NameOf(*e);
    if (!changed) env.Add(*e);
  }
  // The last change of a name is the one that holds.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < changes.size(); ++j)
      later = later || NameOf(changes[j]) == NameOf(changes[i]);
    if (!later && changes[i].find('=') != std::string::npos) env.Add(changes[i]);
  }
  return env;
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps these ends out of the child except where a dup2 action puts them on 0, 1
    // or 2. If the child held a copy of its own input's write end, it would never see the end of
    // that input.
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
    // The -1 makes a second close do nothing, so the destructor can run after an early close.
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

}  // namespace

int ExitStatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

TimedRun RunTimed(const std::string& program, const std::vector<std::string>& args,
                  std::string_view input) {
  const std::string name = program.empty() ? "grimbo" : program;
  Pipe in;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (in.read < 0 || null < 0) throw std::runtime_error("cannot start " + name);
  SpawnOptions files;
  files.program = program;
  files.stdin_fd = in.read;
  files.stdout_fd = null;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnGrimbo(args, files);
  in.CloseRead();
  close(null);
  if (pid < 0) throw std::runtime_error("cannot start " + name);
  // The input fits the pipe, as for RunGrimboCommand.
  signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t sent = write(in.write, input.data(), input.size());
  in.CloseWrite();
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child, not a figure over all the children reaped so far.
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (ExitStatusOf(status) != 0) throw std::runtime_error(name + " failed");
  // Linux gives ru_maxrss in KiB, so 51200 becomes 50.0 MiB.
  return {std::chrono::duration<double, std::milli>(end - start).count(),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

pid_t SpawnGrimbo(const std::vector<std::string>& args, const SpawnOptions& options) {
  CStrings argv;
  argv.Add(options.program.empty() ? GRIMBO_BINARY : options.program);
  for (const std::string& a : args) argv.Add(a);
  CStrings env = Environment(options.env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (!options.terminal.empty()) {
    // The new session is made before the file actions run, so the terminal is opened by a session
    // leader that has none yet.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 0, options.terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  }
  const int fds[3] = {options.stdin_fd, options.stdout_fd, options.stderr_fd};
  // These actions come after the terminal's, so a descriptor given here replaces the terminal on
  // that one standard file.
  for (int target = 0; target < 3; ++target)
    if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);

  pid_t pid = -1;
  const int spawned =
      options.program.empty()
          ? posix_spawn(&pid, GRIMBO_BINARY, &actions, &attr, argv.data(), env.data())
          : posix_spawnp(&pid, options.program.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

CommandResult RunGrimboCommand(const std::vector<std::string>& args, std::string_view input,
                               std::chrono::milliseconds timeout) {
  Pipe in, out, err;
  CommandResult result;
  if (in.read < 0 || out.read < 0 || err.read < 0) return result;
  SpawnOptions pipes;
  pipes.stdin_fd = in.read;
  pipes.stdout_fd = out.write;
  pipes.stderr_fd = err.write;
  const pid_t pid = SpawnGrimbo(args, pipes);
  in.CloseRead();
  // While the parent held a write end open, read would not return 0 and the loop below would run
  // to the time-out.
  out.CloseWrite();
  err.CloseWrite();
  if (pid < 0) return result;

  // The input fits the pipe; a program that ends early may leave it unread,
  // which is no error here.
  signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t sent = write(in.write, input.data(), input.size());
  in.CloseWrite();

  const auto end = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  // The loop ends when both outputs are closed, not when the child exits, so a descendant that
  // keeps one open also uses up the time.
  while (out.read >= 0 || err.read >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // poll ignores a negative descriptor and sets its revents to 0, so an output already closed
    // needs no case of its own.
    pollfd polled[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    if (poll(polled, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also gets past this test; read then returns 0 and the pipe is
      // closed.
      if (polled[i].revents == 0) continue;
      Pipe& pipe = i == 0 ? out : err;
      std::string& text = i == 0 ? result.out : result.err;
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
  // A killed run would otherwise report 128 + 9 = 137, the same as a SIGKILL from elsewhere.
  result.status = killed ? -1 : ExitStatusOf(status);
  return result;
}

CommandResult RunGrimboOn(const std::string& dir, std::vector<std::string> args,
                          std::string_view input, std::chrono::milliseconds timeout) {
  args.insert(args.begin(), {"--sysdir", dir});
  return RunGrimboCommand(args, input, timeout);
}

}  // namespace grimbo::testing
