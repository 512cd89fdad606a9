// The door's caller in USERS.DB: registered on the first run, brought up to
// the board's word on every later one.
#include "door/door_caller.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

DropFile Drop(std::string real_name, std::string alias, std::int16_t security, bool ansi) {
  DropFile drop;
  drop.real_name = std::move(real_name);
  drop.alias = std::move(alias);
  drop.security_level = security;
  drop.ansi = ansi;
  drop.minutes_left = 33;
  return drop;
}

class DoorCallerTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  UserBase users{dir.path(), true};
};

TEST_F(DoorCallerTest, AFirstCallRegistersTheCaller) {
  const StoredUser user = RegisterCaller(users, Drop("Ann Example", "Annie", 50, true));
  EXPECT_EQ(user.record.name, "Ann Example");
  EXPECT_EQ(user.record.alias, "Annie");
  EXPECT_EQ(user.record.security_level, 50);
  EXPECT_TRUE(HasAnsi(user.record));
  EXPECT_EQ(user.minutes_left, 33);
  EXPECT_EQ(user.record.kb_downloaded_today, 0);
  EXPECT_EQ(users.Count(), 1);
}

TEST_F(DoorCallerTest, LaterCallsTakeTheBoardsWord) {
  RegisterCaller(users, Drop("Ann Example", "Annie", 50, true));
  users.Change("Ann Example", [](StoredUser& u) { u.record.kb_downloaded_today = 77; });

  // Promoted, on a terminal without ANSI, and no alias in this drop file:
  // the stored alias stays, and so do the day's counters.
  const StoredUser user = RegisterCaller(users, Drop("ann example", "", 90, false));
  EXPECT_EQ(user.record.name, "Ann Example");
  EXPECT_EQ(user.record.alias, "Annie");
  EXPECT_EQ(user.record.security_level, 90);
  EXPECT_FALSE(HasAnsi(user.record));
  EXPECT_EQ(user.record.kb_downloaded_today, 77);
  EXPECT_EQ(users.Count(), 1);
}

TEST_F(DoorCallerTest, TheNameIsWhatACurseRecordHolds) {
  const struct {
    const char* real_name;
    const char* alias;
    const char* name;
  } cases[] = {
      {"Alexandra Montgomery-Ros Wellington", "Alex", "Alexandra Montgomery-Ros"},  // 25, then the blank
      {"", "Handle Only", "Handle Only"},
  };
  for (const auto& c : cases) {
    const StoredUser user = RegisterCaller(users, Drop(c.real_name, c.alias, 10, true));
    EXPECT_EQ(user.record.name, c.name);
    EXPECT_LE(user.record.name.size(), 25u);
  }
}

}  // namespace
}  // namespace grimbo
