// The handler notes the signal in plain async-signal-safe data; nothing else.
#include "line/line_signals.h"

#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <string>
#include <system_error>

namespace grimbo {
namespace {

constexpr int kLineSignals[] = {SIGHUP, SIGINT, SIGTERM};

volatile sig_atomic_t pending = 0;
struct sigaction before[std::size(kLineSignals)];

void OnLineSignal(int signal) { pending = signal; }

}  // namespace

LineSignals::LineSignals() {
  pending = 0;
  for (std::size_t i = 0; i < std::size(kLineSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnLineSignal;
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
    sigemptyset(&action.sa_mask);
    if (sigaction(kLineSignals[i], &action, &before[i]) != 0)
      throw std::system_error(errno, std::generic_category(),
                              "cannot take signal " + std::to_string(kLineSignals[i]));
  }
}

LineSignals::~LineSignals() {
  // Putting back handlers sigaction gave us cannot fail.
  for (std::size_t i = 0; i < std::size(kLineSignals); ++i)
    sigaction(kLineSignals[i], &before[i], nullptr);
}

int PendingLineSignal() { return pending; }

const char* LineSignalReason(int signal) {
  return signal == SIGHUP ? "the caller hung up" : "the call was interrupted";
}

}  // namespace grimbo
