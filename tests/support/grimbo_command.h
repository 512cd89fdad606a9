// RunGrimboCommand: the grimbo command run to its end as a sysop runs it from a
// shell, for tests of the commands that draw no screens (init, user, limits).
// Standard output and standard error are kept apart, so a test can hold a
// command to printing its result on one and its one error line on the other.
#pragma once

#include <string>
#include <vector>

namespace grimbo::testing {

struct CommandResult {
  int status = -1;  ///< exit status; 128 + the signal when a signal ended it
  std::string out;
  std::string err;
};

/// Runs GRIMBO_BINARY with args, standard input /dev/null.
CommandResult RunGrimboCommand(const std::vector<std::string>& args);

}  // namespace grimbo::testing
