#include "common/module_config.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/data_paths.h"
#include "common/module_log.h"

namespace grimbo {
namespace {

/// True when value is a whole decimal number (blanks around it and a sign
/// allowed) or blank; false for what the conversion only makes the best of
/// ("ten" as 0, "1O" as 1).
bool IsConfigNumber(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  if (value.empty()) return true;  // a key left blank: 0, as it says
  if (value.front() == '-' || value.front() == '+') value.remove_prefix(1);
  return !value.empty() &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class IniReader {
 public:
  /// log_prefix: the module whose log names a clamped key.
  IniReader(HostServices& host, std::string_view log_prefix)
      : host_(host), path_(DataPath(host, kIniFile)), log_prefix_(log_prefix) {}

  /// The key's number; a value that is clamped, or is not a number at
  /// all, is logged naming the key. Each key is read once a run, so this
  /// is once per key and run.
  std::int16_t Number(const std::string& key, std::size_t max = 7) {
    host_.ReadConfigValue(path_, key, value_, max);
    bool clamped = false;
    const std::int16_t n = ConfigNumber(value_, &clamped);
    if (clamped)
      Say(key, std::to_string(std::strtol(value_.c_str(), nullptr, 10)) + " is out of range", n);
    else if (!IsConfigNumber(value_))
      Say(key, value_ + " is not a number", n);
    return n;
  }
  bool Found(const std::string& key) { return host_.ReadConfigValue(path_, key, value_, 5); }
  std::string Text(const std::string& key, std::size_t max) {
    std::string text;
    host_.ReadConfigValue(path_, key, text, max);
    return text;
  }
  std::string AnonStr() {
    return ReadAnonStr(
        [this](const std::string& file, std::string_view key, std::string& value, std::size_t max) {
          return host_.ReadConfigValue(file, key, value, max);
        },
        path_);
  }

 private:
  HostServices& host_;
  std::string path_;
  void Say(const std::string& key, const std::string& what, std::int16_t used) {
    host_.LogLine(0, LogText(log_prefix_, "GRIMBO.INI " + key + "=" + what + " -> " +
                                              std::to_string(used) + " used"));
  }

  std::string_view log_prefix_;
  std::string value_;  // the one value buffer of all numeric lookups
};

}  // namespace

std::string ReadAnonStr(const ConfigLookup& lookup, const std::string& path) {
  std::string text;
  lookup(path, kAnonStrKey, text, kAnonStrLength);
  return text;
}

std::int16_t ConfigNumber(const std::string& value, bool* clamped) {
  // strtol, not atoi: an out-of-range number must not be undefined behaviour.
  const long n = std::strtol(value.c_str(), nullptr, 10);
  constexpr long kLow = std::numeric_limits<std::int16_t>::min(),
                 kHigh = std::numeric_limits<std::int16_t>::max();
  if (clamped) *clamped = n < kLow || n > kHigh;
  return static_cast<std::int16_t>(std::clamp(n, kLow, kHigh));
}

GrimboConfig LoadGrimboConfig(HostServices& host) {
  IniReader ini(host, kGrimboLogPrefix);
  GrimboConfig config;
  for (int p = 0; p < kPartCount; ++p) {
    const std::string part(kPartNames[static_cast<std::size_t>(p)]);
    PinPrice& price = config.pins[static_cast<std::size_t>(p)];
    price.cost_kb = ini.Number("PinCostKB" + part);
    price.cost_time = ini.Number("PinCostTime" + part);
    price.damage_kb = ini.Number("PinDamKB" + part);
    price.damage_time = ini.Number("PinDamTime" + part);
  }
  config.alias_mode = ini.Found("AliasMode");
  return config;
}

CheckConfig LoadCheckConfig(HostServices& host) {
  IniReader ini(host, kCheckLogPrefix);
  CheckConfig config;
  for (int p = 0; p < kPartCount; ++p) {
    const std::string part(kPartNames[static_cast<std::size_t>(p)]);
    PinPrice& price = config.pins[static_cast<std::size_t>(p)];
    price.damage_kb = ini.Number("PinDamKB" + part);
    price.damage_time = ini.Number("PinDamTime" + part);
  }
  config.alias_mode = ini.Found("AliasMode");
  config.anon_str = ini.AnonStr();
  config.min_time = ini.Number("MinTime");
  return config;
}

bool LoadSharedPlay(HostServices& host, std::string_view log_prefix) {
  return IniReader(host, log_prefix).Number("SharedPlay", 5) != 0;
}

bool LoadAliasMode(HostServices& host) { return IniReader(host, "").Found("AliasMode"); }

StatsConfig LoadStatsConfig(HostServices& host) {
  IniReader ini(host, "");  // reads no numbers: GR_STATS logs nothing
  StatsConfig config;
  config.anon_str = ini.AnonStr();
  config.enter_pex = ini.Text("EnterPEX", 127);
  return config;
}

}  // namespace grimbo
