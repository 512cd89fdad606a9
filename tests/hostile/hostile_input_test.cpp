// Hostile input: control bytes, format characters and quotes in names, odd
// configuration values, long lines and paths, a system directory that turns
// read-only. Each gets its documented behaviour and nothing stored is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "check/gr_check.h"
#include "common/curse_record.h"
#include "common/module_config.h"
#include "curse/grimbo_main.h"
#include "stats/gr_stats.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_expect.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::RecordBytes;
using testing::TestHost;

const std::string kEvilName = std::string("A\tB\fC\nD\rE\x1b[2J\x07") + "%s%n\"'";

TEST(HostileInputTest, ControlBytesInACursersNameAreDrawnNeverObeyed) {
  TestHost host;
  host.Data().user.name = "Victor Victim";
  host.WriteFile("GRIMBO.CRS", RecordBytes(MakeCurseRecord("Victor Victim", kEvilName, 0)));
  host.Type("\r");  // the one Enter of the notice; a TAB obeyed would eat it and hang up
  GrCheckMain(host, 0, nullptr);
  // The banner is still there: the form feed did not clear the screen.
  EXPECT_EQ(host.screen().At(1, 2).ch, ' ');
  EXPECT_EQ(host.screen().Text(2, 3, 5), "[KVB]");
  testing::ExpectPlain(host.screen(), 27, 8, kEvilName, 0x0F);
  EXPECT_EQ(host.screen().Text(8, 27 + static_cast<int>(kEvilName.size()), 23),
            " has cursed you in the ");
}

TEST(HostileInputTest, ControlBytesInAListedNameKeepTheStatisticsScreen) {
  TestHost host;
  host.WriteFile("GRIMBO.STF", RecordBytes(MakeCurseRecord(kEvilName, "X", 1)));
  char arg0[] = "GR_STATS", arg1[] = "V";
  char* argv[] = {arg0, arg1, nullptr};
  GrStatsMain(host, 2, argv);
  EXPECT_EQ(host.screen().Text(2, 3, 5), "[KVB]");
  testing::ExpectPlain(host.screen(), 1, 7, kEvilName, 0x01);
  EXPECT_EQ(host.screen().Text(7, 27, 6), "     1");
}

TEST(HostileInputTest, FormatCharactersAndQuotesReachTheLogAsTyped) {
  TestHost host;
  host.AddUser("Olga Other");
  // Curse a user, a typed text that matches nobody, the closing prompt, Exit.
  host.Type("\r%s%n%x\"';--\r\r");
  host.TypeAt(10000, "8\r");  // after the closing prompt has discarded what waits
  GrimboMain(host, 0, nullptr);
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "Grimbo 3.1 : User %s%n%x\"';-- not found"),
            host.log.end());
}

TEST(HostileInputTest, OddConfigurationValues) {
  TestHost host;
  host.WriteIni(";" + std::string(1000, 'c') +
                "\nPinCostKBHead=-40\nPinCostKBArm=99999999999999999999\n"
                "PinCostKBHeart=lots\nAnonStr=" +
                std::string(1000, 'a') +
                "\nMinTime= 12 \n"
                "PinCostKBGroin=" +
                std::string(1000, '9') + "\n");
  const GrimboConfig g = LoadGrimboConfig(host);
  EXPECT_EQ(g.pins[0].cost_kb, -40);
  EXPECT_EQ(g.pins[1].cost_kb, ConfigNumber("9999999"));  // only seven characters are read
  EXPECT_EQ(g.pins[2].cost_kb, 0);
  EXPECT_EQ(g.pins[3].cost_kb, ConfigNumber("9999999"));
  const CheckConfig c = LoadCheckConfig(host);
  EXPECT_EQ(c.anon_str, std::string(25, 'a'));
  EXPECT_EQ(c.min_time, 12);
}

bool RunningAsRoot() { return geteuid() == 0; }

TEST(HostileInputTest, ASystemDirectoryTurnedReadOnlyKeepsEveryCurse) {
  TestHost host;
  host.Data().user.name = "Victor Victim";
  host.WriteFile("GRIMBO.CRS", RecordBytes(MakeCurseRecord("Victor Victim", "A", 0)));
  const std::string before = host.ReadFile("GRIMBO.CRS");
  ASSERT_EQ(chmod(host.dir().c_str(), 0555), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Root writes anywhere: the check runs as nobody, as a board's node would.
    if (RunningAsRoot() && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    host.Type("\r");
    GrCheckMain(host, 0, nullptr);
    const std::string report = std::to_string(host.limits_changed) + "|" + host.log.back();
    (void)!write(out[1], report.data(), report.size());
    _exit(0);
  }
  close(out[1]);
  char buf[256] = {};
  const ssize_t n = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  chmod(host.dir().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(
      std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
      "0|Gr_Check 3.1 : Cannot take the busy flag GRIMBO.BSY -> exiting, the curses stay pending");
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), before);
}

}  // namespace
}  // namespace grimbo
