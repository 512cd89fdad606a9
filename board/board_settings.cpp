// BOARD.INI: one table of its keys serves both the reading and the text that
// grimbo init writes, so the two never drift apart: numbers in one table,
// texts (names, listen addresses) in another, each with its own check.
#include "board/board_settings.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "board/ini_lookup.h"
#include "host/ascii_case.h"

namespace grimbo {
namespace {

// Reads, checks, compares and writes BOARD.INI by walking two tables, kKeys for whole numbers and
// kTextKeys for texts. Each row joins a key's name to a member of BoardSettings, its limits or
// check, and the comment for the sysop. ReadBoardSettings starts from the defaults and overwrites
// what the file gives, throwing at the first bad value, while BoardSettingsText goes the other
// way. ChangedSettings and UnknownSettingsText use the same rows, so a new setting needs a member
// and one row, and no change to these functions.
struct SettingKey {
  const char* name;
  // A pointer to member: settings.*key.field is this key's number in whichever BoardSettings is at
  // hand, which lets one loop serve them all.
  int BoardSettings::*field;
  // Both ends are allowed, and both are printed after the comment, as in "(1-255)".
  int min;
  int max;
  const char* comment;
};

// clang-format off
constexpr SettingKey kKeys[] = {
    {"Nodes", &BoardSettings::nodes, 1, 255, "Number of nodes of the board (grimbo play --node 1 to N)."},
    {"IdleMinutes", &BoardSettings::idle_minutes, 1, 1440,
     "Minutes a caller may sit without pressing a key before the call ends."},
    {"FuzzyRate", &BoardSettings::fuzzy_rate, 1, 100,
     "How alike, in percent, a typed name must be to a user's name to find them."},
    {"NewUserSecurity", &BoardSettings::new_user_security, 0, 32767,
     "Security level of a newly registered caller (grimbo play, grimbo user add)."},
    {"StallSeconds", &BoardSettings::stall_seconds, 1, 3600,
     "Seconds a caller's line may take no output before the call counts as hung up."},
    {"DefaultKbPerDay", &BoardSettings::default_kb_per_day, 0, 32767,
     "KB a day for a security level that the limits table lacks (grimbo limits)."},
    {"DefaultMinutesPerDay", &BoardSettings::default_minutes_per_day, 0, 32767,
     "Minutes a day for a security level that the limits table lacks."},
    {"MaxCallsPerAddress", &BoardSettings::max_calls_per_address, 1, 1000,
     "grimbo serve: calls at once from one address (RLogin boards are not counted)."},
    {"SignUpsPerHour", &BoardSettings::sign_ups_per_hour, 0, 1000,
     "grimbo serve: new users one address may sign up in an hour over the network."},
};
// clang-format on

/// [ADDR:]PORT (an IPv6 address in brackets), or empty for none.
bool IsListenAddress(std::string_view text) {
  if (text.empty()) return true;
  std::string_view port = text;
  // The last colon splits host from port, so "[::1]:2323" gives "[::1]" and "2323". Without
  // brackets "::1:2323" would be ambiguous and is refused, as is a bare "[::1]", whose last colon
  // lies inside the brackets. ":2323" fails for its empty host; a plain "2323" has no colon and is
  // all port.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const std::string_view host = text.substr(0, colon);
    if (host.empty() ||
        (host.find(':') != std::string_view::npos && (host.front() != '[' || host.back() != ']')))
      return false;
    port = text.substr(colon + 1);
  }
  int number = 0;
  const auto [at, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The whole port must be digits: from_chars stops at the first other character, so "23x" leaves
  // at short of the end. Port 0 is allowed.
  return !port.empty() && ec == std::errc() && at == port.data() + port.size() && number >= 0 &&
         number <= 65535;
}

bool IsBoardName(std::string_view text) {
  if (text.empty() || text.size() > 60) return false;
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would be
  // negative and be taken for control characters. The size limit above counts bytes.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

/// Numeric addresses only: a name would be looked up in the DNS at every
/// call, and whoever answers for it could name any address.
bool IsAddressList(std::string_view text) {
  std::string word;
  for (const char c : std::string(text) + " ") {
    if (c != ',' && c != ' ' && c != '\t') {
      word += c;
      continue;
    }
    in6_addr address{};
    if (!word.empty() && inet_pton(AF_INET, word.c_str(), &address) != 1 &&
        inet_pton(AF_INET6, word.c_str(), &address) != 1)
      return false;
    word.clear();
  }
  return true;
}

bool IsOpenOrClosed(std::string_view text) {
  return EqualIgnoringCase(text, "open") || EqualIgnoringCase(text, "closed");
}

// Checks characters, not whole names, so an empty list passes and a name with a port fails on its
// colon. The cast keeps isalnum defined for bytes above 0x7F.
bool IsNameList(std::string_view text) {
  for (const char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ',' ||
          c == ' ' || c == '\t'))
      return false;
  return true;
}

struct TextKey {
  const char* name;
  std::string BoardSettings::*field;
  bool (*valid)(std::string_view);
  // Completes the error message after "must be", so it has to tell the sysop what valid accepts.
  const char* form;
  // May span lines, but BoardSettingsText puts "; " before the first one only. Each further line
  // must bring its own, or it would not be a comment in the file.
  const char* comment;
};

// clang-format off
constexpr TextKey kTextKeys[] = {
    {"BoardName", &BoardSettings::board_name, IsBoardName, "1-60 characters",
     "grimbo serve: the board's name in the greeting of every call."},
    {"TelnetPort", &BoardSettings::telnet_port, IsListenAddress, "[ADDR:]PORT or empty",
     "grimbo serve: where telnet callers connect, [ADDR:]PORT (every address when\n"
     "; no ADDR is given); empty for no telnet."},
    {"SshPort", &BoardSettings::ssh_port, IsListenAddress, "[ADDR:]PORT or empty",
     "grimbo serve: where SSH callers connect; empty for no SSH."},
    {"RloginPort", &BoardSettings::rlogin_port, IsListenAddress, "[ADDR:]PORT or empty",
     "grimbo serve: where other boards send their callers over RLogin; empty for none."},
    {"RloginAllow", &BoardSettings::rlogin_allow, IsAddressList, "numeric addresses",
     "grimbo serve: the addresses RLogin calls are taken from (numbers, not names),\n"
     "; split by commas or blanks. Each caller's password comes as the client user."},
    {"HttpPort", &BoardSettings::http_port, IsListenAddress, "[ADDR:]PORT or empty",
     "grimbo serve: the board's web pages (the lists, and /play in the browser);\n"
     "; empty for none."},
    {"SignUp", &BoardSettings::sign_up, IsOpenOrClosed, "open or closed",
     "grimbo serve: open lets a caller with a new name sign up (telnet, the web,\n"
     "; SSH as new); closed leaves adding users to the sysop (grimbo user add)."},
    {"WebNames", &BoardSettings::web_names, IsNameList, "host names",
     "grimbo serve: the names the board's web pages are reached by (bbs.example.org),\n"
     "; split by commas or blanks; a request for any other name is refused, so no\n"
     "; other site can point its name at the board. Addresses, localhost and this\n"
     "; machine's own name always do."},
    {"MetricsAllow", &BoardSettings::metrics_allow, IsAddressList, "numeric addresses",
     "grimbo serve: addresses besides loopback that may read /metrics and /healthz\n"
     "; on the web port, split by commas or blanks."},
};
// clang-format on

}  // namespace

// Tests for "closed" alone, in any case; ReadBoardSettings lets only open and closed through, so
// whatever else it returns here means open.
bool SignUpOpen(const BoardSettings& settings) {
  return !EqualIgnoringCase(settings.sign_up, "closed");
}

// Returns an empty string when every key is known. Case is ignored, so "telnetport" counts as
// known while "TelnetPrt" is listed.
std::string UnknownSettingsText(const std::string& dir) {
  std::string unknown;
  for (const std::string& key :
       IniKeys((std::filesystem::path(dir) / kBoardSettingsFile).string())) {
    bool known = false;
    for (const SettingKey& k : kKeys) known = known || EqualIgnoringCase(k.name, key);
    for (const TextKey& k : kTextKeys) known = known || EqualIgnoringCase(k.name, key);
    if (!known) unknown += (unknown.empty() ? "" : ", ") + key;
  }
  return unknown.empty() ? unknown
                         : "BOARD.INI has keys this board does not know, so they do nothing (a "
                           "typo?): " +
                               unknown;
}

// Names come in table order, numbers before texts. Texts are compared exactly, so a change from
// "open" to "Open" is listed although SignUpOpen treats both alike.
std::vector<std::string> ChangedSettings(const BoardSettings& before, const BoardSettings& after) {
  std::vector<std::string> changed;
  for (const SettingKey& key : kKeys)
    if (before.*key.field != after.*key.field) changed.emplace_back(key.name);
  for (const TextKey& key : kTextKeys)
    if (before.*key.field != after.*key.field) changed.emplace_back(key.name);
  return changed;
}

BoardSettings ReadBoardSettings(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / kBoardSettingsFile).string();
  BoardSettings settings;
  for (const SettingKey& key : kKeys) {
    std::string value;
    // A key that is not found leaves the default from BoardSettings in place.
    if (!ReadIniValue(path, key.name, value, 80)) continue;
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, number);
    // For Nodes, "300" fails on the range, "4x" because at stops before the end, and a number too
    // large for int through ec. No value is clamped: the throw leaves the caller without half-read
    // settings.
    if (value.empty() || ec != std::errc() || at != end || number < key.min || number > key.max)
      throw BoardSettingsError(path + ": " + key.name + " must be a whole number from " +
                               std::to_string(key.min) + " to " + std::to_string(key.max) +
                               ", not \"" + value + "\"");
    settings.*key.field = number;
  }
  for (const TextKey& key : kTextKeys) {
    std::string value;
    if (!ReadIniValue(path, key.name, value, 200)) continue;
    if (!key.valid(value))
      throw BoardSettingsError(path + ": " + key.name + " must be " + key.form + ", not \"" +
                               value + "\"");
    settings.*key.field = value;
  }
  return settings;
}

std::string BoardSettingsText(const BoardSettings& settings) {
  std::string text =
      "; BOARD.INI: the settings of Grimbo's own board, read by grimbo play and\n"
      "; grimbo run when a call starts. Key=Value lines; ';' starts a comment.\n";
  // With nodes at 4 the first entry is its comment ending in "(1-255)", then the line Nodes=4.
  for (const SettingKey& key : kKeys) {
    text += "\n; ";
    text += key.comment;
    text += " (" + std::to_string(key.min) + "-" + std::to_string(key.max) + ")\n";
    text += key.name;
    text += "=" + std::to_string(settings.*key.field) + "\n";
  }
  for (const TextKey& key : kTextKeys) {
    text += "\n; ";
    text += key.comment;
    text += "\n";
    text += key.name;
    text += "=" + settings.*key.field + "\n";
  }
  return text;
}

}  // namespace grimbo
