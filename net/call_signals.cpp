// One flag, set from the handler; no SA_RESTART, so a poll wakes.
#include "net/call_signals.h"

#include <signal.h>

namespace grimbo {
namespace {

volatile sig_atomic_t going_down = 0;

void OnStop(int) { going_down = 1; }

}  // namespace

void InstallCallSignals() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
}

bool BoardGoingDown() { return going_down != 0; }

}  // namespace grimbo
