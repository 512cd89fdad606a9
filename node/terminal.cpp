// termios raw mode, poll(2) for keys, and the signal handlers that give the
// terminal back. The state the handlers need lives in this file only, as
// async-signal-safe plain data.
#include "node/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace grimbo {
namespace {

// Drives the terminal on standard input and output, and gives it back on every exit it can catch.
// The constructor installs the handlers before it enters raw mode; from then on GiveBack undoes
// the change, whether called by the destructor, by exit or by OnCrash. Line signals only set
// line_signal, which Gone turns into a reason that makes Read and Sleep stop. Since the saved
// state is shared by the whole process, only one StdioTerminal may exist at a time.
constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kLineSignals[] = {SIGHUP, SIGINT, SIGTERM};

struct SavedTerminal {
  termios modes{};
  volatile sig_atomic_t raw = 0;
  char restore[128] = {};
  volatile sig_atomic_t restore_length = 0;
};

SavedTerminal saved;
volatile sig_atomic_t line_signal = 0;
struct sigaction old_actions[NSIG];

/// Async-signal-safe: write(2) and tcsetattr(3) only; does its work once.
void GiveBack() {
  if (saved.restore_length > 0) {
    const auto length = static_cast<std::size_t>(saved.restore_length);
    // Cleared before the write, so a crash during it or a later GiveBack at exit does not send the
    // bytes again.
    saved.restore_length = 0;
    [[maybe_unused]] const ssize_t n = write(kOut, saved.restore, length);
  }
  if (!saved.raw) return;
  saved.raw = 0;
  tcsetattr(kIn, TCSANOW, &saved.modes);
}

void OnCrash(int signal) {
  GiveBack();
  // SA_RESETHAND put the default action back; let it happen.
  raise(signal);
}

void OnLineSignal(int signal) { line_signal = signal; }

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  // The previous action is kept per signal number for Uninstall to put back; a second Install
  // without an Uninstall between would overwrite it.
  sigaction(signal, &action, &old_actions[signal]);
}

void Uninstall(int signal) { sigaction(signal, &old_actions[signal], nullptr); }

void EnterRawMode() {
  if (tcgetattr(kIn, &saved.modes) != 0) return;
  termios raw = saved.modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);  // ISIG stays: Ctrl-C
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // Together with VTIME 0, a read returns as soon as one byte is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;  // no core dump on Ctrl-backslash
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // no stop with the terminal left raw
  // raw is set only once the modes have really changed, so GiveBack never applies modes that were
  // not saved or not replaced.
  if (tcsetattr(kIn, TCSANOW, &raw) == 0) saved.raw = 1;
}

}  // namespace

bool StdinIsTerminal() { return isatty(kIn) == 1; }

StdioTerminal::StdioTerminal() : local_(StdinIsTerminal()) {
  line_signal = 0;
  for (int s : kLineSignals) Install(s, OnLineSignal, 0);  // no SA_RESTART: poll wakes
  Install(SIGPIPE, SIG_IGN, 0);
  // SA_NODEFER leaves the signal unblocked inside OnCrash, so its raise takes the default action
  // at once.
  for (int s : kCrashSignals) Install(s, OnCrash, SA_RESETHAND | SA_NODEFER);
  // The static registers GiveBack once per process, however many terminals are made in turn; after
  // a destructor has run it finds nothing left to do.
  static const bool registered = std::atexit(GiveBack) == 0;
  (void)registered;
  if (local_) EnterRawMode();
}

StdioTerminal::~StdioTerminal() {
  // Done while the handlers are still installed, so a crash or Ctrl-C in the middle is still
  // caught.
  GiveBack();
  for (int s : kCrashSignals) Uninstall(s);
  for (int s : kLineSignals) Uninstall(s);
  Uninstall(SIGPIPE);
}

void StdioTerminal::SetRestoreBytes(std::string_view bytes) {
  // A length of zero during the copy makes a crash handler skip a half-written buffer. Sequences
  // over 128 bytes are cut to the first 128.
  saved.restore_length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof saved.restore);
  std::memcpy(saved.restore, bytes.data(), n);
  saved.restore_length = static_cast<sig_atomic_t>(n);
}

std::string StdioTerminal::Gone() const {
  if (gone_.empty() && line_signal != 0)
    gone_ = line_signal == SIGHUP ? "the caller hung up" : "the call was interrupted";
  return gone_;
}

bool StdioTerminal::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  pollfd fd{kIn, POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return Gone().empty();  // nothing, or a signal woke us
  char buffer[256];
  const ssize_t n = read(kIn, buffer, sizeof buffer);
  if (n > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Gone().empty();
  gone_ = "the caller hung up";  // end of input, or EIO from a closed terminal
  return false;
}

void StdioTerminal::Write(std::string_view bytes) {
  while (!bytes.empty() && gone_.empty()) {
    const ssize_t n = write(kOut, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // Output is full: wait up to 100 ms for room instead of spinning on write.
      pollfd fd{kOut, POLLOUT, 0};
      poll(&fd, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      gone_ = "the caller hung up";
    }
  }
}

void StdioTerminal::Sleep(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (Gone().empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Slices of at most a second bound the delay when a signal lands between the Gone check and
    // poll: 2500 ms runs as about 1000, 1000 and 500.
    poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 1000)));
  }
}

}  // namespace grimbo
