// One open, one write, one close per line.
#include "node/system_log.h"

#include "host/sysop_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace grimbo {

// Fixes the log's path once, then for each Write has Line build the complete text before the file
// is opened, so that a single write call can carry it. No descriptor is held between lines.
SystemLog::SystemLog(std::string dir, int node)
    : path_(std::move(dir) + "/" + kSystemLogFile), node_(node) {}

std::string SystemLog::Line(std::string_view text, std::time_t when) const {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp,
                "%04d-%02d-%02d %02d:%02d:%02d Node %d: ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, node_);
  std::string line = stamp;
  // The cut comes before SysopText, so the limit counts raw bytes: a text of 401 bytes keeps 400
  // and ends in "... (401 bytes in all)".
  if (text.size() > kMaxLogText) {
    // A name or a line from outside can be any length: the log keeps its start.
    line += SysopText(text.substr(0, kMaxLogText));
    line += "... (" + std::to_string(text.size()) + " bytes in all)";
  } else {
    line += SysopText(text);
  }
  line += '\n';
  return line;
}

bool SystemLog::Write(std::string_view text) const {
  const std::string line = Line(text, std::time(nullptr));
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  // A short write counts as failure too, so standard error then gets the complete line.
  const bool whole =
      fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0) close(fd);
  if (!whole) std::fprintf(stderr, "grimbo: not in SYSTEM.LOG: %s", line.c_str());
  return whole;
}

}  // namespace grimbo
