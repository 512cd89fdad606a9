// LineSignals: SIGHUP, SIGINT and SIGTERM as the end of a call.
//
// A call is ended by these three signals whatever it is doing: the handler
// only notes the signal (no SA_RESTART, so a poll, read or write in progress
// returns EINTR), and every wait of the line looks at PendingLineSignal()
// at least every few hundred milliseconds. The module is then ended the
// ordinary way: clean-up handler, limits stored, busy flag released.
#pragma once

namespace grimbo {

/// Installs the three handlers for its lifetime and puts back the ones
/// before; one at a time per process (the state is the process's).
class LineSignals {
 public:
  LineSignals();
  ~LineSignals();
  LineSignals(const LineSignals&) = delete;
  LineSignals& operator=(const LineSignals&) = delete;
};

/// The line signal that came since the last LineSignals was made, else 0.
int PendingLineSignal();

/// "the caller hung up" for SIGHUP, "the call was interrupted" otherwise.
const char* LineSignalReason(int signal);

}  // namespace grimbo
