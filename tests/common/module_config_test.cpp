// Each module's configuration from GRIMBO.INI: every key, missing keys, and
// numbers taken as 16-bit values.
#include "common/module_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/module_log.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

// Writes small GRIMBO.INI texts through a TestHost and checks what the loaders for the game, the
// check and the statistics make of them. Numbers go through ConfigNumber, which stops at the first
// character that does not fit and holds the result within 16 bits. A value that had to be changed
// is logged on the host under the prefix of the module that loaded it, so the later tests compare
// the log as well as the fields.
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
  // The keys cover one case each: a lower-case key name, a negative number, a key with nothing
  // after the equals sign, a text that is too long and a number that is no number.
  host.WriteIni(
      "; prices\nPinCostKBHead=10\nPinCostTimeHead=2\nPinDamKBHead=30\npindamtimehead=4\n"
      "PinCostKBFoot=-7\nAliasMode=\nAnonStr=" +
      std::string(40, 'x') +
      "\nMinTime=abc\n"
      "EnterPEX=ENTER\n");
  const GrimboConfig g = LoadGrimboConfig(host);
  EXPECT_EQ(g.pins[kHead].cost_kb, 10);
  EXPECT_EQ(g.pins[kHead].cost_time, 2);
  EXPECT_EQ(g.pins[kHead].damage_kb, 30);
  EXPECT_EQ(g.pins[kHead].damage_time, 4);  // key names ignore case
  EXPECT_EQ(g.pins[kArm].cost_kb, 0);       // missing: 0, not the previous value
  EXPECT_EQ(g.pins[kFoot].cost_kb, -7);
  EXPECT_TRUE(g.alias_mode);  // found, the value is not looked at
  const CheckConfig c = LoadCheckConfig(host);
  // Forty characters were written and the first 25 are kept.
  EXPECT_EQ(c.anon_str, std::string(25, 'x'));
  EXPECT_EQ(c.min_time, 0);
  EXPECT_EQ(LoadStatsConfig(host).enter_pex, "ENTER");
}

TEST(ModuleConfigTest, NumbersOutsideSixteenBitsAreClampedNotWrapped) {
  struct Case {
    const char* value;
    std::int16_t number;
    bool clamped;
  };
  // clang-format off
  const Case cases[] = {
      {"32767", 32767, false}, {"32768", 32767, true},   {"40000", 32767, true},
      {"9999999", 32767, true}, {"-32768", -32768, false}, {"-32769", -32768, true},
      {"-999999", -32768, true}, {"-5", -5, false},       {" 12x", 12, false},
      {"", 0, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Starts as the opposite of what is expected, so the check below fails unless ConfigNumber
    // writes the flag in both cases, also when nothing was clamped.
    bool clamped = !c.clamped;
    EXPECT_EQ(ConfigNumber(c.value, &clamped), c.number);
    EXPECT_EQ(clamped, c.clamped);
  }
}

TEST(ModuleConfigTest, AClampedKeyIsLoggedOnceByTheModuleThatReadsIt) {
  TestHost host;
  // The time key stands before the KB key here, but the log expected below has KB first: messages
  // follow the order in which the loader reads the keys, not the order of the file.
  host.WriteIni(
      "PinCostTimeHead=40000\nPinCostKBHead=99999\nPinDamTimeFoot=-70000\nPinDamKBFoot=250\n");
  const GrimboConfig g = LoadGrimboConfig(host);
  EXPECT_EQ(g.pins[kHead].cost_time, 32767);
  EXPECT_EQ(g.pins[kHead].cost_kb, 32767);  // seven characters: 99999 is read whole
  EXPECT_EQ(g.pins[kFoot].damage_time, -32768);
  EXPECT_EQ(g.pins[kFoot].damage_kb, 250) << "a value in range is kept as written";
  EXPECT_EQ(host.log,
            (std::vector<std::string>{
                "Grimbo 3.1 : GRIMBO.INI PinCostKBHead=99999 is out of range -> 32767 used",
                "Grimbo 3.1 : GRIMBO.INI PinCostTimeHead=40000 is out of range -> 32767 used",
                "Grimbo 3.1 : GRIMBO.INI PinDamTimeFoot=-70000 is out of range -> -32768 used",
            }));
  // Cleared so that the next comparison sees the second loader's messages alone. The same file now
  // gives one line, since the check's loader reports the damage key but neither of the two cost
  // keys.
  host.log.clear();
  LoadCheckConfig(host);
  EXPECT_EQ(host.log,
            (std::vector<std::string>{
                "Gr_Check 3.1 : GRIMBO.INI PinDamTimeFoot=-70000 is out of range -> -32768 used",
            }));
}

// The number is what the leading part gives: "1O" ends at the letter and gives 1, "0x10" ends at
// the x and gives 0. Blanks around a number, a plus sign and an empty value are accepted without a
// message.
TEST(ModuleConfigTest, AValueThatIsNotANumberCountsAsWhatItStartsWithAndIsLogged) {
  const struct {
    const char* value;
    std::int16_t number;
    bool logged;
  } cases[] = {
      {"ten", 0, true},  {"1O", 1, true},  {"-", 0, true},    {"5 min", 5, true},
      {"0x10", 0, true}, {"1.5", 1, true}, {"25", 25, false}, {" -7 ", -7, false},
      {"+3", 3, false},  {"", 0, false},   {"0", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TestHost host;
    host.WriteIni(std::string("MinTime=") + c.value + "\n");
    EXPECT_EQ(LoadCheckConfig(host).min_time, c.number);
    // Built for every case but expected only where logged is set; the message quotes the value as
    // written and then the number used in its place.
    const std::vector<std::string> logged = {
        "Gr_Check 3.1 : GRIMBO.INI MinTime=" + std::string(c.value) + " is not a number -> " +
        std::to_string(c.number) + " used"};
    EXPECT_EQ(host.log, c.logged ? logged : std::vector<std::string>{});
  }
}

// The number decides, not the presence of the key as with AliasMode: "yes" reads as 0 and leaves
// shared play off, and so does a line that starts with a semicolon.
TEST(ModuleConfigTest, SharedPlayIsOnOnlyForANonZeroNumber) {
  const struct {
    const char* ini;
    bool on;
  } cases[] = {{"", false},
               {"SharedPlay=0\n", false},
               {"SharedPlay=1\n", true},
               {"SharedPlay=2\n", true},
               {"SharedPlay=yes\n", false},
               {";SharedPlay=1\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    TestHost host;
    host.WriteIni(c.ini);
    EXPECT_EQ(LoadSharedPlay(host, kGrimboLogPrefix), c.on);
  }
}

}  // namespace
}  // namespace grimbo
