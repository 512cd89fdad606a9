// termios raw mode and the signal handlers that give the terminal back. The state the handlers need
// lives in this file only, as async-signal-safe plain data.
#include "line/stdio_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace grimbo {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
/// The crash handlers' own stack: a stack overflow leaves none to run on.
constexpr std::size_t kAltStackSize = 64 * 1024;

struct SavedTerminal {
  termios modes{};
  volatile sig_atomic_t raw = 0;
  char restore[128] = {};
  volatile sig_atomic_t restore_length = 0;
};

SavedTerminal saved;
struct sigaction old_actions[NSIG];
alignas(16) char alt_stack[kAltStackSize];
stack_t old_alt_stack{};

/// Async-signal-safe: poll(2), write(2) and tcsetattr(3) only; does its work
/// once. A caller who stopped reading gets no restore bytes: the way out
/// never waits on the line for more than a moment.
void GiveBack() {
  if (saved.restore_length > 0) {
    const auto length = static_cast<std::size_t>(saved.restore_length);
    saved.restore_length = 0;
    pollfd out{kOut, POLLOUT, 0};
    // The bytes are fewer than PIPE_BUF, so a line with room takes them whole.
    if (poll(&out, 1, 200) == 1 && (out.revents & POLLOUT) != 0) [[maybe_unused]]
      const ssize_t n = write(kOut, saved.restore, length);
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

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, &old_actions[signal]) != 0)
    throw std::system_error(errno, std::generic_category(),
                            "cannot take signal " + std::to_string(signal));
}

/// Puts back what Install saved, which sigaction takes without fail.
void Uninstall(int signal) { sigaction(signal, &old_actions[signal], nullptr); }

void EnterRawMode() {
  if (tcgetattr(kIn, &saved.modes) != 0) return;
  termios raw = saved.modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);  // ISIG stays: Ctrl-C
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;  // no core dump on Ctrl-backslash
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // no stop with the terminal left raw
  if (tcsetattr(kIn, TCSANOW, &raw) == 0) saved.raw = 1;
}

}  // namespace

bool StdinIsTerminal() { return isatty(kIn) == 1; }

StdioTerminal::StdioTerminal(std::chrono::milliseconds stall)
    : line_(kIn, kOut, LineSetup{.stall = stall, .served = false}), local_(StdinIsTerminal()) {
  Install(SIGPIPE, SIG_IGN, 0);
  stack_t stack{};
  stack.ss_sp = alt_stack;
  stack.ss_size = sizeof alt_stack;
  const bool own_stack = sigaltstack(&stack, &old_alt_stack) == 0;
  for (int s : kCrashSignals)
    Install(s, OnCrash, SA_RESETHAND | SA_NODEFER | (own_stack ? SA_ONSTACK : 0));
  static const bool registered = std::atexit(GiveBack) == 0;
  (void)registered;
  if (local_) EnterRawMode();
}

StdioTerminal::~StdioTerminal() {
  GiveBack();
  for (int s : kCrashSignals) Uninstall(s);
  Uninstall(SIGPIPE);
  sigaltstack(&old_alt_stack, nullptr);
}

void StdioTerminal::SetRestoreBytes(std::string_view bytes) {
  saved.restore_length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof saved.restore);
  std::memcpy(saved.restore, bytes.data(), n);
  saved.restore_length = static_cast<sig_atomic_t>(n);
}

std::string StdioTerminal::TakeRestoreBytes() {
  const auto length = static_cast<std::size_t>(saved.restore_length);
  saved.restore_length = 0;  // the crash handlers send nothing now
  return std::string(saved.restore, length);
}

}  // namespace grimbo
