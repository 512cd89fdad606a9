// RunOverPipes: the grimbo command with standard input and output on pipes,
// as a board that hands its caller's connection to a door over pipes or a
// socket runs it: no terminal anywhere.
//
// The caller's bytes are written at once and the pipe is closed after them,
// so the end of input comes when they are used up. The run is bounded: a
// program still running after the time-out is killed and reported so.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo::testing {

struct PipeCall {
  int status = -1;  ///< exit status; 128 + the signal; -1 when it had to be killed
  std::string out;  ///< every byte the program wrote to the caller
  std::string err;
};

PipeCall RunOverPipes(const std::vector<std::string>& args, std::string_view input,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

/// What a CP437 terminal (a BBS terminal program) shows for bytes, written
/// as UTF-8 for a UTF-8 VtermScreen: bytes 0x80-0xFF become their glyphs,
/// the rest (text, control codes and ANSI sequences) passes as it is.
std::string Cp437TerminalBytes(std::string_view bytes);

}  // namespace grimbo::testing
