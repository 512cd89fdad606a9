// DoorConnection: the caller's line when Grimbo runs as a door of another
// board, over the line that board handed us (standard input and output: a
// pipe, a socket or a pseudo-terminal).
//
// It differs from a local call in three ways. No byte is a key of the node's
// keyboard: even when standard input is a terminal, it is the caller's, so
// every byte is a character and the modules decode cursor sequences
// themselves. A terminal's automatic replies (cursor-position reports) are
// taken out, so they neither reach a module nor wake an idle caller. And
// Ctrl-C on a terminal line is the caller's character, not a signal to us.
#pragma once

#include <chrono>
#include <functional>

#include "door/reply_filter.h"
#include "line/terminal.h"

namespace grimbo {

class DoorConnection final : public Terminal {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  /// How long the start of a report is held back for its rest.
  static constexpr std::chrono::milliseconds kReplyHold{100};

  explicit DoorConnection(
      Terminal& line, Now now = [] { return std::chrono::steady_clock::now(); });

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override { line_.Write(bytes); }
  void Sleep(std::chrono::milliseconds time) override { line_.Sleep(time); }
  void WakeOn(int fd) override { line_.WakeOn(fd); }
  std::string Gone() const override { return line_.Gone(); }
  bool Local() const override { return false; }
  void WriteLast(std::string_view bytes) override { line_.WriteLast(bytes); }
  void SetRestoreBytes(std::string_view bytes) override { line_.SetRestoreBytes(bytes); }
  std::string TakeRestoreBytes() override { return line_.TakeRestoreBytes(); }

 private:
  Terminal& line_;
  Now now_;
  ReplyFilter filter_;
  std::chrono::steady_clock::time_point held_since_{};
};

/// Turns off the terminal's signal keys (Ctrl-C, Ctrl-\, Ctrl-Z) on standard
/// input when it is a terminal, so they reach the caller's module as
/// characters. Does nothing, and fails nothing, on a pipe or socket.
void PassSignalKeys();

}  // namespace grimbo
