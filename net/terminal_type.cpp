// Names compared without letter case and without a speed or variant after
// '/' or '-' ("ANSI-BBS", "syncterm-256color" count as their families).
#include "net/terminal_type.h"

#include <cctype>
#include <string>

namespace grimbo {
namespace {

// clang-format off
constexpr std::string_view kCp437Terminals[] = {
    "ansi", "ansi-bbs", "pcansi", "syncterm", "cterm", "scoansi", "qansi", "netrunner",
    "mtelnet", "ansi.sys", "bbs", "pc-ansi", "avatar", "ibmpc", "cp437",
};
// clang-format on

}  // namespace

Charset CharsetOfTerminal(std::string_view terminal_type) {
  std::string name;
  for (char c : terminal_type) {
    if (c == '/') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (name.empty()) return Charset::kCp437;
  for (std::string_view known : kCp437Terminals)
    if (name == known ||
        (name.size() > known.size() && name.starts_with(known) && name[known.size()] == '-'))
      return Charset::kCp437Bbs;
  return Charset::kUtf8;
}

}  // namespace grimbo
