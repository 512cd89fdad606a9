// ScriptedLine: a Terminal whose caller is a script, for the door's tests.
// Each Read takes the next chunk of the script (or what next makes); the
// line stays up until hung_up is set and the script is used up.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "line/terminal.h"

namespace grimbo::testing {

class ScriptedLine : public Terminal {
 public:
  std::deque<std::string> chunks;
  /// Makes a chunk when chunks is empty; none by default.
  std::function<std::string()> next;
  bool hung_up = false;
  std::string written;
  std::vector<std::chrono::milliseconds> waits;

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override {
    waits.push_back(wait);
    if (!chunks.empty()) {
      bytes += chunks.front();
      chunks.pop_front();
      return true;
    }
    if (next) bytes += next();
    return !hung_up;
  }
  void Write(std::string_view bytes) override { written += bytes; }
  void Sleep(std::chrono::milliseconds) override {}
  std::string Gone() const override {
    return hung_up && chunks.empty() ? "the caller hung up" : "";
  }
  /// A pseudo-terminal the board handed over looks local to a plain host.
  bool Local() const override { return true; }
};

}  // namespace grimbo::testing
