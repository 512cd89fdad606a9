// Each module's configuration from GRIMBO.INI: every key, missing keys, and
// numbers taken as 16-bit values.
#include "common/module_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

TEST(ModuleConfigTest, EmptyIniGivesZeroesNoAliasModeAndEmptyTexts) {
  TestHost host;
  host.WriteIni("");
  const CheckConfig check = LoadCheckConfig(host);
  EXPECT_FALSE(check.alias_mode);
  EXPECT_EQ(check.anon_str, "");
  EXPECT_EQ(check.min_time, 0);
  const StatsConfig stats = LoadStatsConfig(host);
  EXPECT_EQ(stats.enter_pex, "");
}

TEST(ModuleConfigTest, ReadsEveryKeyAndAMissingNumberIsZero) {
  TestHost host;
  host.WriteIni(
      "; prices\nPinCostKBHead=10\nPinCostTimeHead=2\nPinDamKBHead=30\npindamtimehead=4\n"
      "PinCostKBFoot=-7\nAliasMode=\nAnonStr=" + std::string(40, 'x') + "\nMinTime=abc\n"
      "EnterPEX=ENTER\n");
  const GrimboConfig g = LoadGrimboConfig(host);
  EXPECT_EQ(g.pins[kHead].cost_kb, 10);
  EXPECT_EQ(g.pins[kHead].cost_time, 2);
  EXPECT_EQ(g.pins[kHead].damage_kb, 30);
  EXPECT_EQ(g.pins[kHead].damage_time, 4);  // key names ignore case
  EXPECT_EQ(g.pins[kArm].cost_kb, 0);       // missing: 0, not the previous value
  EXPECT_EQ(g.pins[kFoot].cost_kb, -7);
  EXPECT_TRUE(g.alias_mode);                // found, the value is not looked at
  const CheckConfig c = LoadCheckConfig(host);
  EXPECT_EQ(c.anon_str, std::string(25, 'x'));
  EXPECT_EQ(c.min_time, 0);
  EXPECT_EQ(LoadStatsConfig(host).enter_pex, "ENTER");
}

TEST(ModuleConfigTest, NumbersWrapAsSixteenBitValues) {
  EXPECT_EQ(ConfigNumber("32767"), 32767);
  EXPECT_EQ(ConfigNumber("32768"), -32768);
  EXPECT_EQ(ConfigNumber("65537"), 1);
  EXPECT_EQ(ConfigNumber("9999999"), -27009);  // 0x98967F: its low 16 bits 0x967F
  EXPECT_EQ(ConfigNumber("-32769"), 32767);
  EXPECT_EQ(ConfigNumber("-5"), -5);
  EXPECT_EQ(ConfigNumber(" 12x"), 12);
  EXPECT_EQ(ConfigNumber(""), 0);
}

}  // namespace
}  // namespace grimbo
