#include "common/module_config.h"

#include <cstdlib>

#include "common/data_paths.h"

namespace grimbo {
namespace {

class IniReader {
 public:
  explicit IniReader(HostServices& host) : host_(host), path_(DataPath(host, kIniFile)) {}

  std::int16_t Number(const std::string& key) {
    host_.ReadConfigValue(path_, key, value_, 7);
    return ConfigNumber(value_);
  }
  bool Found(const std::string& key) { return host_.ReadConfigValue(path_, key, value_, 5); }
  std::string Text(const std::string& key, std::size_t max) {
    std::string text;
    host_.ReadConfigValue(path_, key, text, max);
    return text;
  }

 private:
  HostServices& host_;
  std::string path_;
  std::string value_;  // the one value buffer of all numeric lookups
};

}  // namespace

std::int16_t ConfigNumber(const std::string& value) {
  // strtol, not atoi: an out-of-range number must not be undefined behaviour.
  const long n = std::strtol(value.c_str(), nullptr, 10);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned long>(n)));
}

GrimboConfig LoadGrimboConfig(HostServices& host) {
  IniReader ini(host);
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
  IniReader ini(host);
  CheckConfig config;
  for (int p = 0; p < kPartCount; ++p) {
    const std::string part(kPartNames[static_cast<std::size_t>(p)]);
    PinPrice& price = config.pins[static_cast<std::size_t>(p)];
    price.damage_kb = ini.Number("PinDamKB" + part);
    price.damage_time = ini.Number("PinDamTime" + part);
  }
  config.alias_mode = ini.Found("AliasMode");
  config.anon_str = ini.Text("AnonStr", 25);
  config.min_time = ini.Number("MinTime");
  return config;
}

StatsConfig LoadStatsConfig(HostServices& host) {
  IniReader ini(host);
  StatsConfig config;
  config.anon_str = ini.Text("AnonStr", 25);
  config.enter_pex = ini.Text("EnterPEX", 127);
  return config;
}

}  // namespace grimbo
