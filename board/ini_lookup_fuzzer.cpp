// Fuzzes the configuration lookup: any GRIMBO.INI, any key; the value never
// exceeds its maximum.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/ini_lookup.h"
#include "common/module_config.h"
#include "tests/support/test_host.h"

// Writes the input as the INI file of a test host kept across runs, looks up a key cut from that
// input, then loads three configurations, aborting when a checked length is exceeded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static grimbo::testing::TestHost host;
  const std::string text(reinterpret_cast<const char*>(data), size);
  host.WriteIni(text);
  std::string value;
  // Input "ab=cd" gives key "ab"; without '=' it is the first 40 bytes.
  const std::string key = text.substr(0, text.find('=')).substr(0, 40);
  grimbo::ReadIniValue(host.PathOf("GRIMBO.INI"), key, value, 7);
  if (value.size() > 7) std::abort();
  grimbo::LoadCheckConfig(host);
  grimbo::LoadGrimboConfig(host);
  const grimbo::StatsConfig stats = grimbo::LoadStatsConfig(host);
  if (stats.anon_str.size() > 25 || stats.enter_pex.size() > 127) std::abort();
  return 0;
}
