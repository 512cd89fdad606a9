// The door's line: the board's line with terminal replies filtered out.
#include "door/door_connection.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace grimbo {

DoorConnection::DoorConnection(Terminal& line, Now now) : line_(line), now_(std::move(now)) {}

bool DoorConnection::Read(std::string& bytes, std::chrono::milliseconds wait) {
  std::string raw;
  const bool was_holding = filter_.Holding();
  const bool up = line_.Read(raw, was_holding ? std::min(wait, kReplyHold) : wait);
  filter_.Feed(raw, bytes);
  if (!filter_.Holding()) return up;
  if (!was_holding || !raw.empty()) held_since_ = now_();
  // A lone ESC, or a sequence that never finished, is the caller's after all.
  if (!up || now_() - held_since_ >= kReplyHold) filter_.Flush(bytes);
  return up;
}

void PassSignalKeys() {
  termios modes{};
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);  // a refusal leaves the line as it is
}

}  // namespace grimbo
