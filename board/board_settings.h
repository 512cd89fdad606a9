// The embedded board's own settings, BOARD.INI in the system directory: how
// many nodes the board has, how long a caller may sit idle, the fuzzy-search
// rate and the security level of a newly registered caller. GRIMBO.INI is the
// modules' file; this one is the host's.
//
// A missing file or key takes the default; a value that is not a whole number
// in its range is a BoardSettingsError, so a typo never passes unnoticed.
#pragma once

#include <stdexcept>
#include <string>

namespace grimbo {

inline constexpr const char* kBoardSettingsFile = "BOARD.INI";

struct BoardSettings {
  int nodes = 4;                          ///< Nodes, 1-255
  int idle_minutes = 5;                   ///< IdleMinutes, 1-1440
  int fuzzy_rate = 70;                    ///< FuzzyRate, percent, 1-100
  int new_user_security = 10;             ///< NewUserSecurity, 0-32767

  friend bool operator==(const BoardSettings&, const BoardSettings&) = default;
};

struct BoardSettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// BOARD.INI of the system directory dir.
BoardSettings ReadBoardSettings(const std::string& dir);

/// The text of a new, commented BOARD.INI with every key.
std::string BoardSettingsText(const BoardSettings& settings);

}  // namespace grimbo
