// The ban table of USERS.DB on a base an older build made without it: a
// read-only open reads an empty list, and the next writing open adds it.
#include <gtest/gtest.h>

#include "board/user_base.h"
#include "tests/support/raw_sql.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

TEST(UserBansTest, AnOlderBaseTakesTheBanTableOnWhenOpened) {
  TempDir dir;
  { UserBase created(dir.path(), true); }
  ASSERT_TRUE(RawSql(dir / kUserBaseFile, "DROP TABLE bans"));

  EXPECT_TRUE(UserBase(dir.path(), kReadOnlyUse).Bans().empty());
  {
    UserBase users(dir.path(), false);
    EXPECT_TRUE(users.AddBan({"192.0.2.0/24", "spam", "2026-12-25"}));
    EXPECT_FALSE(users.AddBan({"192.0.2.0/24", "flood", "2026-12-26"}));
  }
  const std::vector<BanEntry> bans = UserBase(dir.path(), kReadOnlyUse).Bans();
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0].reason, "flood");
  EXPECT_EQ(bans[0].added, "2026-12-25");
  EXPECT_TRUE(UserBase(dir.path(), false).RemoveBan("192.0.2.0/24"));
  EXPECT_TRUE(UserBase(dir.path(), kReadOnlyUse).Bans().empty());
}

}  // namespace
}  // namespace grimbo::testing
