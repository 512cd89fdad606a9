// USERS.DB held by another node's write transaction while GR_CHECK applies
// two curses: the store times out, both curses stay pending, the caller loses
// nothing and the log says why; the next logon applies both, once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/user_base.h"
#include "check/gr_check.h"
#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/stress_host.h"

namespace grimbo::testing {
namespace {

// Runs the same logon twice over one board directory, first while a second SQLite connection holds
// the write lock on USERS.DB, then after it has let go. The first run must leave both the user and
// GRIMBO.CRS as they were; the second must apply both curses and empty the file. Each run opens
// its own UserBase, as a separate node would.
TEST(LockedStoreTest, AStoreThatTimesOutKeepsBothCursesPending) {
  TestHost scratch;  // its directory is the board's
  const std::string dir = scratch.dir();
  {
    UserBase users(dir, true);
    StoredUser victim;
    victim.record.name = "Victor Victim";
    victim.record.terminal_flags = 0x0002;
    victim.minutes_left = 100;
    victim.last_call = TodayDate();
    ASSERT_TRUE(users.Add(victim));
  }
  const std::vector<CurseRecord> curses = {MakeCurseRecord("Victor Victim", "First", 0),
                                           MakeCurseRecord("Victor Victim", "Second", 1)};
  std::ofstream(dir + "/GRIMBO.CRS", std::ios::binary) << RecordBytes(curses);
  std::ofstream(dir + "/GRIMBO.INI")
      << "PinDamKBHead=10\nPinDamTimeHead=5\nPinDamKBArm=20\nPinDamTimeArm=7\n";

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/USERS.DB").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, so the logon's store is blocked although this
  // connection changes no row.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const Journal journal(dir + "/journal");
  auto logon = [&](int busy_ms) {
    UserBase users(dir, false);
    users.SetBusyTimeout(busy_ms);
    StressHost host({dir, 1, 2, 0}, users, *users.Find("Victor Victim"), StressRole::kCheck,
                    journal);
    GrCheckMain(host, 0, nullptr);
    return host.log;
  };
  // A wait of 200 ms is enough to see the timeout, as the lock is not released during this call.
  const std::vector<std::string> locked = logon(200);
  ASSERT_EQ(locked.size(), 1u);
  EXPECT_EQ(locked[0],
            "Gr_Check 3.1 : Cannot store the damage in USERS.DB -> curse kept for the next logon");
  EXPECT_NE(WholeFile(dir + "/journal").find("stayed locked by another node"), std::string::npos);
  EXPECT_EQ(WholeFile(dir + "/GRIMBO.CRS"), RecordBytes(curses));

  // The lock has to go before the second logon, which would otherwise time out too.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  {
    UserBase users(dir, false);
    EXPECT_EQ(users.Find("Victor Victim")->minutes_left, 100);
  }
  const std::vector<std::string> free = logon(10000);
  EXPECT_EQ(free.size(), 2u);
  UserBase users(dir, false);
  // Each curse counts once: 100 - 5 - 7 = 88 minutes, and 10 + 20 = 30 KB below. Had the failed
  // run stored anything, these figures would be off.
  EXPECT_EQ(users.Find("Victor Victim")->minutes_left, 88);
  EXPECT_EQ(users.Find("Victor Victim")->record.kb_downloaded_today, 30);
  EXPECT_EQ(WholeFile(dir + "/GRIMBO.CRS"), "");
}

}  // namespace
}  // namespace grimbo::testing
