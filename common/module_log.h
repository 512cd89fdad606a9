// The words each module's system-log lines begin with, so a sysop (and the
// stress audit) can tell GRIMBO's lines from GR_CHECK's, and the two calls
// that write a line with them.
#pragma once

#include <string>
#include <string_view>

#include "host/host_services.h"

namespace grimbo {

inline constexpr std::string_view kGrimboLogPrefix = "Grimbo 3.1 : ";
inline constexpr std::string_view kCheckLogPrefix = "Gr_Check 3.1 : ";

/// prefix followed by text: one whole log line.
inline std::string LogText(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += text;
  return line;
}

/// A line of GRIMBO's in the system log.
inline void LogGrimbo(HostServices& host, std::string_view text) {
  host.LogLine(0, LogText(kGrimboLogPrefix, text));
}
/// A line of GR_CHECK's in the system log.
inline void LogCheck(HostServices& host, std::string_view text) {
  host.LogLine(0, LogText(kCheckLogPrefix, text));
}

}  // namespace grimbo
