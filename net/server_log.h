// The log of grimbo serve and its call processes before a call has a node:
// SYSTEM.LOG as node 0, and the same line on standard error for the sysop
// who runs the server in the foreground or under systemd.
#pragma once

#include <string>
#include <string_view>

#include "node/system_log.h"

namespace grimbo {

class ServerLog {
 public:
  explicit ServerLog(const std::string& dir) : log_(dir, 0) {}
  void Write(std::string_view text) const;

 private:
  SystemLog log_;
};

}  // namespace grimbo
