// Starting the grimbo binary (GRIMBO_BINARY) in the tests: the one place
// that spawns it, with its standard files and environment as options.
//
// RunGrimboCommand runs it to its end on pipes, as a sysop runs a command
// from a shell or a board hands its caller's connection to a door over
// pipes: no terminal anywhere, standard output and standard error kept apart
// (so a test can hold a command to its result on one and its one error line
// on the other). The input is written at once and the pipe closed after it,
// so the end of input comes when it is used up. The run is bounded: a
// program still running after the time-out is killed and reported so.
// PtySession starts it on a pseudo-terminal through SpawnGrimbo.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo::testing {

struct CommandResult {
  int status = -1;  ///< exit status; 128 + the signal; -1 when it had to be killed
  std::string out;  ///< standard output, every byte
  std::string err;
};

/// input: the bytes on standard input, which is closed after them.
CommandResult RunGrimboCommand(
    const std::vector<std::string>& args, std::string_view input = {},
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

/// grimbo --sysdir dir args..., run as RunGrimboCommand runs it.
CommandResult RunGrimboOn(const std::string& dir, std::vector<std::string> args,
                          std::string_view input = {},
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

struct SpawnOptions {
  /// Another program to start instead of the build's grimbo: found in PATH
  /// (a caller's client: telnet, ssh), or a path (a copy of grimbo); empty
  /// for the build's.
  std::string program;
  /// Descriptors for standard input, output and error; -1 keeps the test's.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  /// A terminal device to open as all three in a new session, which makes it
  /// the program's controlling terminal; empty for none.
  std::string terminal;
  /// Over the test's own environment: "NAME=value" sets, "NAME" removes.
  std::vector<std::string> env;
};

/// Starts grimbo (or options.program) with args; its process id, or -1 when
/// it could not start.
pid_t SpawnGrimbo(const std::vector<std::string>& args, const SpawnOptions& options);

/// A waitpid status as the tests report it: the exit status, or 128 + the signal.
int ExitStatusOf(int wait_status);

/// A whole run of a program, as the benchmarks time it.
struct TimedRun {
  double ms = 0;           ///< from its start to its end
  double max_rss_mib = 0;  ///< its peak resident set
};

/// Starts program (as SpawnOptions::program: empty for the build's grimbo)
/// with args, input on its standard input and its output on /dev/null, and
/// waits for its end. Throws std::runtime_error naming program when it
/// cannot start or does not exit with 0.
TimedRun RunTimed(const std::string& program, const std::vector<std::string>& args,
                  std::string_view input = {});

}  // namespace grimbo::testing
