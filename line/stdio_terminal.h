// StdioTerminal: the caller's line on standard input and output (a local
// call, a door on the board's pipe or terminal), an FdLine with the
// terminal's modes kept.
//
// When standard input is a terminal it is put in raw mode (Ctrl-C still
// ends the call), and restored on every way out: the destructor, exit, and
// the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then
// take their course. The crash handlers run on a stack of their own, so an
// overflowed stack still gives the terminal back. One exists at a time: the
// signal handlers reach it through this unit's own state.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "line/fd_line.h"

namespace grimbo {

class StdioTerminal final : public Terminal {
 public:
  explicit StdioTerminal(std::chrono::milliseconds stall = kDefaultWriteStall);
  ~StdioTerminal() override;
  StdioTerminal(const StdioTerminal&) = delete;
  StdioTerminal& operator=(const StdioTerminal&) = delete;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override {
    return line_.Read(bytes, wait);
  }
  void Write(std::string_view bytes) override { line_.Write(bytes); }
  void Sleep(std::chrono::milliseconds time) override { line_.Sleep(time); }
  std::string Gone() const override { return line_.Gone(); }
  bool Local() const override { return local_; }
  void WakeOn(int fd) override { line_.WakeOn(fd); }
  /// Kept where the crash handlers reach them; sent on the way out only
  /// when the terminal has room at once.
  void SetRestoreBytes(std::string_view bytes) override;
  std::string TakeRestoreBytes() override;

 private:
  FdLine line_;
  bool local_ = false;
};

/// True when standard input is a terminal.
bool StdinIsTerminal();

}  // namespace grimbo
