// SystemLog: SYSTEM.LOG in the system directory, the board's log.
//
// One line per LogLine: date, time, node and the text. Each line goes out in
// one write to a file opened with O_APPEND, so the lines of several nodes
// never mix. Control bytes of the text (a line end, an ESC or a C1 CSI in a
// user's name) are written as \xHH (SysopText), so a line stays one line and
// a sysop who reads the log on any terminal obeys nothing of it. A text
// longer than kMaxLogText is cut, so no caller can write a megabyte line.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace grimbo {

inline constexpr const char* kSystemLogFile = "SYSTEM.LOG";
/// The most bytes of a line's text the log keeps; the rest is counted.
inline constexpr std::size_t kMaxLogText = 400;

class SystemLog {
 public:
  SystemLog(std::string dir, int node);

  /// Appends "YYYY-MM-DD HH:MM:SS Node N: text"; false when it could not,
  /// and then the line goes to standard error, so a full disk does not
  /// swallow the very line that says why something failed.
  bool Write(std::string_view text) const;
  /// The line as Write would write it at time when (local time).
  std::string Line(std::string_view text, std::time_t when) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int node_;
};

}  // namespace grimbo
