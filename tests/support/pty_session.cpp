// openpty, poll and libvterm.
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "host/screen_model.h"
#include "tests/support/grimbo_process.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PtySession::PtySession(const std::vector<std::string>& args, const std::vector<std::string>& env)
    : PtySession(std::string(), args, env) {}

std::unique_ptr<PtySession> PtySession::Client(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const std::vector<std::string>& env) {
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<PtySession>(new PtySession(program, args, env));
}

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  winsize size{};
  size.ws_row = ScreenModel::kRows;
  size.ws_col = ScreenModel::kColumns;
  char name[256] = {};
  int slave = -1;
  // The size is set as the terminal is opened, so the program finds 25 rows of 80 columns from its
  // first query.
  if (openpty(&master_, &slave, name, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  // The child must not inherit the master: with a copy still open there, HangUp would close only
  // this one and the terminal would not hang up.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  SpawnOptions options;
  options.program = program;
  options.terminal = name;
  options.env = {"LANG", "LANGUAGE", "LC_ALL=C.UTF-8", "TERM=xterm"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  pid_ = SpawnGrimbo(args, options);
  // Only the program holds the terminal now, so its end is seen as one.
  close(slave);
  if (pid_ < 0)
    throw std::runtime_error("cannot start " + (program.empty() ? GRIMBO_BINARY : program));
  slave_name_ = name;
  // Pump reads until nothing is left, and only a non-blocking master ends that loop with EAGAIN
  // instead of waiting.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// The hang-up comes first, as a chance for the program to end by itself. It gets 200 tries of 10
// ms, about two seconds, before SIGKILL, after which the blocking wait leaves no zombie.
PtySession::~PtySession() {
  HangUp();
  if (pid_ > 0) {
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      Reap(false);
      if (pid_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
  }
}

// A write may take only part of the bytes, so the rest is sent in further rounds. When the
// terminal is full, output is read in between: a program stuck writing to a full terminal would
// not get round to reading its input. Other errors drop what is left without a report.
void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        Pump(std::chrono::milliseconds(5));
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Collects the exit status once. Setting pid_ to -1 marks the program as ended for the other
// methods and keeps Signal from reaching an unrelated process that is given the same number later.
void PtySession::Reap(bool block) {
  if (pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return;
  status_ = ExitStatusOf(status);
  pid_ = -1;
}

// The one place where output is read: each chunk goes both to the raw record and to the screen, so
// the two stay in step. After HangUp there is nothing to read, and the call only checks whether
// the program has ended, without waiting.
bool PtySession::Pump(std::chrono::milliseconds wait) {
  if (master_ < 0) {
    Reap(false);
    return pid_ > 0;
  }
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(wait.count())) > 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      // EIO or end: no process holds the terminal any more.
      Reap(true);
      return false;
    }
  }
  Reap(false);
  // The program may have ended with output still buffered: drain it first.
  if (pid_ <= 0) {
    // This catches output written between the read above and the program's end. Without it the
    // last lines could be missing from the screen.
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return false;
  }
  return true;
}

// The screen is checked before any reading, so text already shown succeeds at once. Reading goes
// in slices of at most 50 ms, and the screen is checked again when the program ends, since the
// last Pump may have brought the text.
bool PtySession::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (screen_.Shows(text)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    if (!Pump(std::min(left, std::chrono::milliseconds(50)))) return screen_.Shows(text);
  }
}

int PtySession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (pid_ > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return -1;
    // Output is still read while waiting, because a program blocked on a full terminal could not
    // reach its end.
    Pump(std::min(left, std::chrono::milliseconds(50)));
  }
  return status_;
}

// Runs for the whole time even if output keeps coming; only the program's end cuts it short.
void PtySession::Settle(std::chrono::milliseconds quiet) {
  const auto end = Clock::now() + quiet;
  while (Clock::now() < end) {
    if (!Pump(std::chrono::milliseconds(20))) return;
  }
}

void PtySession::HangUp() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

void PtySession::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

// The terminal is opened afresh by name, since the constructor closed its own slave descriptor.
// O_NOCTTY keeps it from becoming the test's controlling terminal. A terminal that cannot be
// opened or queried counts as not canonical.
bool PtySession::Canonical() const {
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  termios modes{};
  const bool ok = tcgetattr(fd, &modes) == 0;
  close(fd);
  return ok && (modes.c_lflag & ICANON) != 0;
}

}  // namespace grimbo::testing
