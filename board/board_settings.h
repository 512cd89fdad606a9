// The embedded board's own settings, BOARD.INI in the system directory: how
// many nodes the board has, how long a caller may sit idle, the fuzzy-search
// rate and the security level of a newly registered caller, and where
// grimbo serve listens. GRIMBO.INI is the
// modules' file; this one is the host's.
//
// A missing file or key takes the default; a value that is not a whole number
// in its range is a BoardSettingsError, so a typo never passes unnoticed.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace grimbo {

inline constexpr const char* kBoardSettingsFile = "BOARD.INI";
/// The daily limits of a level the limits table lacks, when BOARD.INI sets none.
inline constexpr int kDefaultKbPerDay = 1000;
inline constexpr int kDefaultMinutesPerDay = 60;

struct BoardSettings {
  int nodes = 4;                                        ///< Nodes, 1-255
  int idle_minutes = kDefaultIdleMinutes;               ///< IdleMinutes, 1-1440
  int fuzzy_rate = kDefaultFuzzyRate;                   ///< FuzzyRate, percent, 1-100
  int new_user_security = 10;                           ///< NewUserSecurity, 0-32767
  int stall_seconds = 60;                               ///< StallSeconds, 1-3600
  int default_kb_per_day = kDefaultKbPerDay;            ///< DefaultKbPerDay, 0-32767
  int default_minutes_per_day = kDefaultMinutesPerDay;  ///< DefaultMinutesPerDay, 0-32767
  // grimbo serve
  std::string board_name = "Grimbo's Board";   ///< BoardName, in the greeting
  std::string telnet_port = "2323";            ///< TelnetPort, [ADDR:]PORT, empty: off
  std::string ssh_port = "2222";               ///< SshPort
  std::string rlogin_port = "127.0.0.1:5513";  ///< RloginPort
  std::string rlogin_allow = "127.0.0.1";      ///< RloginAllow, addresses split by blanks or commas
  int max_calls_per_address = 3;               ///< MaxCallsPerAddress, 1-1000
  int sign_ups_per_hour = 3;       ///< SignUpsPerHour: network sign-ups an address, 0-1000
  std::string http_port = "8023";  ///< HttpPort: the web pages and /play
  std::string sign_up = "open";    ///< SignUp: open or closed to new callers
  std::string metrics_allow{};     ///< MetricsAllow: addresses besides loopback for /metrics
  std::string web_names{};         ///< WebNames: the names the web pages are reached by

  friend bool operator==(const BoardSettings&, const BoardSettings&) = default;
};

struct BoardSettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// False when BOARD.INI says SignUp=closed: callers from the network cannot
/// sign up; the sysop adds users.
bool SignUpOpen(const BoardSettings& settings);

/// BOARD.INI of the system directory dir.
BoardSettings ReadBoardSettings(const std::string& dir);

/// The warning a sysop needs when BOARD.INI holds keys no setting has
/// (Nodez=4), naming them; empty when every key is known.
std::string UnknownSettingsText(const std::string& dir);

/// The keys whose values differ, in the file's order.
std::vector<std::string> ChangedSettings(const BoardSettings& before, const BoardSettings& after);

/// The text of a new, commented BOARD.INI with every key.
std::string BoardSettingsText(const BoardSettings& settings);

}  // namespace grimbo
