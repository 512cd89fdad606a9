// Terminal: the caller's line as a host sees it, whatever carries it (a
// local terminal, a board's pipe or socket, a network call's socket with or
// without telnet, SSH).
//
// The host reads keys with a bounded wait, so an idle module costs no CPU
// and a key that comes is returned at once; it writes the renderer's bytes;
// it sleeps for Pause. A line that is gone (end of input, hang-up, SIGHUP,
// Ctrl-C or SIGTERM, a caller who stopped reading, the board going down)
// says why, and the host ends the module. A stage (telnet) is a Terminal
// over another one, which carries the raw bytes below it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace grimbo {

class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Appends what the caller typed, waiting at most wait for it; false once
  /// the line is gone.
  virtual bool Read(std::string& bytes, std::chrono::milliseconds wait) = 0;
  /// Writes every byte; a failure marks the line gone.
  virtual void Write(std::string_view bytes) = 0;
  /// The last words of a call (a refusal, the board going down): what the
  /// line takes at once, written even when it is gone for another reason.
  virtual void WriteLast(std::string_view bytes) { Write(bytes); }
  /// Lets time pass; returns early when the line goes.
  virtual void Sleep(std::chrono::milliseconds time) = 0;
  /// Why the line is gone; empty while it is up.
  virtual std::string Gone() const = 0;
  /// True when the keys come from a terminal at the node (a local call), so
  /// its key sequences are the node's keyboard.
  virtual bool Local() const = 0;
  /// A descriptor whose readiness ends a Read's wait early, with true and no
  /// bytes (the call's control channel); -1 for none. A stage passes it to
  /// the line below.
  virtual void WakeOn(int /*fd*/) {}
  /// Bytes that give the terminal back as it was, sent on every way out.
  virtual void SetRestoreBytes(std::string_view /*bytes*/) {}
  /// The restore bytes not sent yet, handed over once: the end of a call
  /// writes them before its last line, and the line then sends none itself.
  virtual std::string TakeRestoreBytes() { return {}; }
};

}  // namespace grimbo
