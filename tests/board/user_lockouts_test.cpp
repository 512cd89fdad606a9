// The lock-outs of USERS.DB: a base of an older build takes the table on
// and stays one those builds open; ended lock-outs are dropped; a flood
// cannot grow the table past its cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/user_base.h"
#include "tests/support/raw_sql.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

TEST(UserLockoutsTest, AnOlderBaseTakesTheTableOnAndKeepsItsSchemaVersion) {
  TempDir dir;
  const std::string path = dir / kUserBaseFile;
  { UserBase created(dir.path(), true); }
  EXPECT_EQ(RawNumber(path, "SELECT count(*) FROM sqlite_schema WHERE name = 'lockouts'"), 1);
  RawNumber(path, "DROP TABLE lockouts");
  {
    UserBase users(dir.path(), false);
    users.StoreLockout({"192.0.2.7", false, 2000}, 1000);
    users.StoreLockout({"[BBS]Carol", true, 1500}, 1000);
    users.StoreLockout({"192.0.2.7", true, 1800}, 1000);   // a name, not the address
    users.StoreLockout({"192.0.2.7", false, 1900}, 1000);  // the later end stays
    EXPECT_EQ(users.LiveLockouts(1000), (std::vector<LockoutEntry>{{"[BBS]Carol", true, 1500},
                                                                   {"192.0.2.7", true, 1800},
                                                                   {"192.0.2.7", false, 2000}}));
    EXPECT_EQ(users.LiveLockouts(1800), (std::vector<LockoutEntry>{{"192.0.2.7", false, 2000}}));
  }
  EXPECT_EQ(RawNumber(path, "SELECT count(*) FROM lockouts"), 1) << "the ended rows are gone";
  EXPECT_EQ(RawNumber(path, "PRAGMA user_version"), 1) << "older builds still open the file";
}

TEST(UserLockoutsTest, AFloodKeepsTheTableAtItsCapDroppingThoseThatEndFirst) {
  TempDir dir;
  const std::string path = dir / kUserBaseFile;
  { UserBase created(dir.path(), true); }
  // The cap already reached, as by a flood of addresses: ends 10000.. in one go.
  RawNumber(path,
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4095) "
            "INSERT INTO lockouts SELECT '10.0.' || (i / 256) || '.' || (i % 256), 0, 10000 + i "
            "FROM n");
  UserBase users(dir.path(), false);
  users.StoreLockout({"192.0.2.1", false, 20000}, 1000);
  users.StoreLockout({"192.0.2.2", false, 20001}, 1000);
  const std::vector<LockoutEntry> live = users.LiveLockouts(1000);
  ASSERT_EQ(live.size(), static_cast<std::size_t>(UserBase::kMaxLockouts));
  EXPECT_EQ(live.front(), (LockoutEntry{"10.0.0.2", false, 10002}));
  EXPECT_EQ(live.back(), (LockoutEntry{"192.0.2.2", false, 20001}));
}

}  // namespace
}  // namespace grimbo::testing
