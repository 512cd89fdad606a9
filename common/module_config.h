// Each module's configuration from GRIMBO.INI, read once at its start, in the
// order of lookups each module has always made.
//
// A numeric key that is missing or not a number gives 0; a number is taken
// as a decimal integer into a signed 16-bit value. A number outside
// -32768..32767 is clamped to that range, never wrapped (40000 minutes of
// price must not turn into a credit). A value that is clamped, or is not a
// number (a typo such as "1O" or "ten"), is logged once by the module that
// reads it, naming the key, so the sysop learns why a price is not theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/pin_table.h"
#include "host/host_services.h"

namespace grimbo {

/// AnonStr of GRIMBO.INI: the name shown for a curser who stays anonymous.
inline constexpr std::string_view kAnonStrKey = "AnonStr";
inline constexpr std::size_t kAnonStrLength = 25;

/// One value of an INI file, as HostServices::ReadConfigValue looks it up.
using ConfigLookup = std::function<bool(const std::string& file, std::string_view key,
                                        std::string& value, std::size_t max)>;

/// AnonStr of the GRIMBO.INI at path, at most kAnonStrLength characters,
/// through lookup: the host's for a module, the INI reader itself for the
/// sysop's tools and the web.
std::string ReadAnonStr(const ConfigLookup& lookup, const std::string& path);

struct GrimboConfig {
  PinTable pins{};
  bool alias_mode = false;
};

struct CheckConfig {
  PinTable pins{};  ///< damage fields only
  bool alias_mode = false;
  std::string anon_str;  ///< at most kAnonStrLength characters
  std::int16_t min_time = 0;
};

struct StatsConfig {
  std::string anon_str;   ///< at most kAnonStrLength characters
  std::string enter_pex;  ///< at most 127 characters
};

/// For each part Head to Foot: cost KB, cost minutes, damage KB, damage
/// minutes; then AliasMode.
GrimboConfig LoadGrimboConfig(HostServices& host);
/// For each part: damage KB, damage minutes; then AliasMode, AnonStr, MinTime.
CheckConfig LoadCheckConfig(HostServices& host);
/// AnonStr, then EnterPEX.
StatsConfig LoadStatsConfig(HostServices& host);

/// SharedPlay: many nodes in GRIMBO at once, the busy flag held only for
/// each step that changes the record files. Off without the key or with 0,
/// as GRIMBO has always been: one node at a time. Read by GRIMBO and
/// GR_CHECK first, before the busy flag is looked at.
/// log_prefix: the module's, for the line of a value that is not a number.
bool LoadSharedPlay(HostServices& host, std::string_view log_prefix);

/// AliasMode alone, as GRIMBO and GR_CHECK read it (the key is there or
/// not): for a sysop's command that looks for the curses on a user.
bool LoadAliasMode(HostServices& host);

/// The number in a configuration value as the loaders convert it; clamped,
/// when given, says whether it lay outside the 16-bit range.
std::int16_t ConfigNumber(const std::string& value, bool* clamped = nullptr);

}  // namespace grimbo
