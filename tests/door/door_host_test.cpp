// The node host as a door: the caller's bytes reach the modules as
// characters, a terminal's reports keep nobody awake, the board's KB
// allowance survives the 16-bit limits, and the minutes the modules moved
// are counted.
#include "door/door_host.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/curse_record.h"
#include "curse/kb_left_today.h"
#include "door/door_connection.h"
#include "tests/door/scripted_line.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::ScriptedLine;
using Clock = std::chrono::steady_clock;

class DoorHostTest : public ::testing::Test {
 protected:
  DoorHostTest() : users(dir.path(), true) {
    users.SetLimit({20, 500, 90});
    caller.record.name = "Victor Victim";
    caller.record.security_level = 20;
    caller.record.terminal_flags = kAnsiTerminalFlag;
    caller.record.kb_downloaded_today = 7;
    caller.last_call = TodayDate();
    users.Add(caller);
    setup.dir = dir.path();
    setup.idle_minutes = 1;
    setup.time_left = 45;
    setup.now = [this] { return now; };
  }

  testing::TempDir dir;
  UserBase users;
  StoredUser caller;
  CallSetup setup;
  Clock::time_point now{};
  ScriptedLine line;
  DoorConnection door{line, [this] { return now; }};
};

TEST_F(DoorHostTest, EveryByteIsACharacterOfTheCaller) {
  DoorHost host(door, users, caller, setup, std::nullopt);
  line.chunks = {"\x1b[3;1R\x1b[B", "x"};
  std::vector<std::pair<int, int>> keys;
  for (int i = 0; i < 6; ++i)
    if (const int key = host.PollKey()) keys.emplace_back(key, host.KeySource());
  const std::vector<std::pair<int, int>> want = {{0x1b, 1}, {'[', 1}, {'B', 1}, {'x', 1}};
  EXPECT_EQ(keys, want) << "no scan codes: the module decodes the caller's cursor keys";
}

TEST_F(DoorHostTest, ReportsKeepNobodyAwake) {
  // GR_CHECK waits for Enter after a notice; the line brings something every
  // 20 seconds that is not Enter.
  const struct {
    const char* bytes;
    const char* ended;
  } cases[] = {
      {"\x1b[12;1R", "the caller was idle for 1 minutes"},
      {"x", "the time was used up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ended);
    std::remove((dir / "GRIMBO.TMP").c_str());
    std::remove((dir / "GRIMBO.CRS").c_str());
    ASSERT_TRUE(
        testing::AppendRecord(dir / "GRIMBO.CRS", MakeCurseRecord("Victor Victim", "Carl", 0)));
    setup.time_left = 3;
    line.next = [this, &c] {
      now += std::chrono::seconds(20);
      return std::string(c.bytes);
    };
    DoorHost host(door, users, caller, setup, std::nullopt);
    EXPECT_FALSE(host.RunModule("GR_CHECK", {}));
    EXPECT_EQ(host.ended(), c.ended);
  }
}

TEST_F(DoorHostTest, TheBoardsKbAllowanceStaysExact) {
  const struct {
    std::optional<KbAllowance> kb;
    std::int32_t left;
  } cases[] = {
      {std::nullopt, 500 - 7},       // USERS.DB and its limits table
      {KbAllowance{120, 500}, 380},  // DOOR.SYS
      {KbAllowance{40000, 999999}, 959999},
  };
  for (const auto& c : cases) {
    DoorHost host(door, users, caller, setup, c.kb);
    EXPECT_EQ(KbLeftToday(host.Data()), c.left);
    host.Data().user.kb_downloaded_today += 300;  // a curse's KB
    host.UserLimitsChanged();
    const std::int32_t today = c.kb ? c.kb->today + 300 : 7 + 300;
    EXPECT_EQ(host.KbToday(), today);
    EXPECT_EQ(users.Find("Victor Victim")->record.kb_downloaded_today, today)
        << "USERS.DB keeps the board's count";
    users.StoreLimits("Victor Victim", 45, 7);
  }
}

TEST_F(DoorHostTest, CountsTheMinutesTheModulesMoved) {
  DoorHost host(door, users, caller, setup, std::nullopt);
  host.AdjustTime(-12);
  host.AdjustTime(+2);
  now += std::chrono::minutes(3);  // time in the door is the board's to count
  EXPECT_EQ(host.MinutesAdjusted(), -10);
  EXPECT_EQ(host.TimeLeft(), 45 - 10 - 3);
}

}  // namespace
}  // namespace grimbo
