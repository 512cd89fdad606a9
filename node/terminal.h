// Terminal: the caller's line as the node host sees it, and StdioTerminal,
// the real one on standard input and output.
//
// The host reads keys with a bounded wait, so an idle module costs no CPU
// and a key that comes is returned at once; it writes the renderer's bytes;
// it sleeps for Pause. A line that is gone (end of input, hang-up, SIGHUP,
// Ctrl-C or SIGTERM, a caller who stopped reading) says why, and the host
// ends the module.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "node/fd_write.h"
#include "node/line_signals.h"

namespace grimbo {

class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Appends what the caller typed, waiting at most wait for it; false once
  /// the line is gone.
  virtual bool Read(std::string& bytes, std::chrono::milliseconds wait) = 0;
  /// Writes every byte; a failure marks the line gone.
  virtual void Write(std::string_view bytes) = 0;
  /// Lets time pass; returns early when the line goes.
  virtual void Sleep(std::chrono::milliseconds time) = 0;
  /// Why the line is gone; empty while it is up.
  virtual std::string Gone() const = 0;
  /// True when the keys come from a terminal at the node (a local call), so
  /// its key sequences are the node's keyboard.
  virtual bool Local() const = 0;
  /// Bytes that give the terminal back as it was, sent on every way out.
  virtual void SetRestoreBytes(std::string_view /*bytes*/) {}
};

/// Standard input and output. When standard input is a terminal it is put in
/// raw mode (Ctrl-C still ends the call), and restored on every way out: the
/// destructor, exit, and the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
/// SIGABRT), which then take their course. The crash handlers run on a stack
/// of their own, so an overflowed stack still gives the terminal back. Output
/// that makes no progress for stall is a hang-up. One exists at a time: the
/// signal handlers reach it through this file's own state.
class StdioTerminal final : public Terminal {
 public:
  explicit StdioTerminal(std::chrono::milliseconds stall = kDefaultWriteStall);
  ~StdioTerminal() override;
  StdioTerminal(const StdioTerminal&) = delete;
  StdioTerminal& operator=(const StdioTerminal&) = delete;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override;
  void Sleep(std::chrono::milliseconds time) override;
  std::string Gone() const override;
  bool Local() const override { return local_; }
  void SetRestoreBytes(std::string_view bytes) override;

 private:
  LineSignals signals_;
  std::chrono::milliseconds stall_;
  bool local_ = false;
  mutable std::string gone_;
};

/// True when standard input is a terminal.
bool StdinIsTerminal();

}  // namespace grimbo
