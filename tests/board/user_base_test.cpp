// The user base: names of any bytes, record order, the daily counters, the
// limits table, two nodes changing one user at once, and files that are not
// a user base at all.
#include "board/user_base.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "board/record_walk.h"
#include "tests/support/file_bytes.h"
#include "tests/support/raw_sql.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::RawSql;
using testing::TempDir;
using testing::WholeFile;

// Exercises UserBase on files in temporary directories, through its own methods and, for states
// those cannot produce, through raw SQL or raw bytes. Opening with true makes a base, opening with
// false expects one to be there. Other nodes are played by separate processes or by SQL run on the
// file directly. Each test has a directory of its own, so the tests need no order among them.
StoredUser User(std::string name, std::int16_t security = 10) {
  StoredUser user;
  user.record.name = std::move(name);
  user.record.security_level = security;
  user.record.terminal_flags = kAnsiTerminalFlag;
  return user;
}

// Replaces the whole file, so that it holds exactly the bytes given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(UserBase, NamesHoldAnyByteAndAreFoundWithoutLetterCase) {
  // clang-format off
  const std::string names[] = {
      "Patrick O'Malley",
      "100% \"Pure\" %s%n",
      "Bob'); DROP TABLE users;--",
      std::string("\x1B[31mRed\x07\x01", 10),
      "\x8E\x99\xE1 Kr\x94ger",
      "Exactly twenty-five chars",
  };
  // clang-format on
  TempDir dir;
  {
    UserBase base(dir.path(), true);
    EXPECT_TRUE(base.Created());
    for (const std::string& name : names) {
      StoredUser user = User(name);
      user.record.alias = "alias of " + name;
      EXPECT_TRUE(base.Add(user)) << name;
    }
  }
  // A second open, so the names below are read from the file and not from what the first object
  // may remember.
  UserBase base(dir.path(), false);
  EXPECT_FALSE(base.Created());
  EXPECT_EQ(base.Count(), 6);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::optional<StoredUser> found = base.Find(name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->record.name, name);
    EXPECT_EQ(found->record.alias, "alias of " + name);
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes such as \x94 can be as plain char. In the default C locale only ASCII letters change.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(base.Find(upper));
    // Looking up the capitals gives back the spelling that was stored.
    EXPECT_EQ(base.Find(upper)->record.name, name);
    EXPECT_FALSE(base.Add(User(upper))) << "a name differing in case only is taken";
  }
  EXPECT_EQ(base.Count(), 6);
  // The whole name has to match; the beginning of Patrick O'Malley finds nobody.
  EXPECT_FALSE(base.Find("Patrick"));
}

TEST(UserBase, RecordOrderIsTheOrderOfAdding) {
  TempDir dir;
  UserBase base(dir.path(), true);
  for (const char* name : {"Zed", "Amy", "Mo"}) base.Add(User(name));
  // A change never moves a user.
  base.Change("Zed", [](StoredUser& u) { u.record.alias = "Z"; });
  // Not alphabetical, so a list sorted by name would fail here.
  const char* order[] = {"Zed", "Amy", "Mo"};
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(base.ReadRecord(n));
    EXPECT_EQ(base.ReadRecord(n)->name, order[n]);
    EXPECT_EQ(base.All()[static_cast<std::size_t>(n)].record.name, order[n]);
  }
  // Positions count from 0, so three users fill 0 to 2, and both 3 and -1 give no record.
  EXPECT_FALSE(base.ReadRecord(3));
  EXPECT_FALSE(base.ReadRecord(-1));
  EXPECT_EQ(base.ReadRecord(0)->alias, "Z");
}

TEST(UserBase, StoreLimitsTouchesOnlyTheTwoCounters) {
  TempDir dir;
  UserBase base(dir.path(), true);
  StoredUser zed = User("Zed", 20);
  zed.record.alias = "Zee";
  zed.last_call = "2024-05-01";
  base.Add(zed);
  // The arguments are the minutes left and then the kilobytes of today: 17 and 345. The name is
  // matched without letter case here too.
  EXPECT_TRUE(base.StoreLimits("zed", 17, 345));
  EXPECT_FALSE(base.StoreLimits("Nobody", 1, 1));
  const StoredUser stored = *base.Find("Zed");
  EXPECT_EQ(stored.minutes_left, 17);
  EXPECT_EQ(stored.record.kb_downloaded_today, 345);
  EXPECT_EQ(stored.record.alias, "Zee");
  EXPECT_EQ(stored.record.security_level, 20);
  EXPECT_EQ(stored.record.terminal_flags, kAnsiTerminalFlag);
  EXPECT_EQ(stored.last_call, "2024-05-01");

  // Starts from the stored copy, because Update writes the fields of the record it is given. Empty
  // text, zero flags and a negative number of minutes must all be stored as they are.
  StoredUser changed = stored;
  changed.record.alias = "";
  changed.record.terminal_flags = 0;
  changed.minutes_left = -3;
  EXPECT_TRUE(base.Update(changed));
  EXPECT_EQ(base.Find("Zed")->record.alias, "");
  EXPECT_EQ(base.Find("Zed")->record.terminal_flags, 0);
  EXPECT_EQ(base.Find("Zed")->minutes_left, -3);
  EXPECT_FALSE(base.Update(User("Nobody")));
}

TEST(UserBase, NamesAndAliasesAreKeptApart) {
  // The board holds Mildred Hexley, alias Granny Hex, and Zed without an alias.
  struct Case {
    const char* what;
    const char* name;
    const char* alias;
    const char* taken;  ///< the text the refusal names; nullptr: accepted
  };
  // clang-format off
  const Case adds[] = {
      {"a new name and alias", "Olga", "Oly", nullptr},
      {"the name is another's alias", "granny HEX", "", "granny HEX"},
      {"the alias is another's name", "Olga", "MILDRED hexley", "MILDRED hexley"},
      {"the alias is another's alias", "Olga", "Granny Hex", "Granny Hex"},
      {"the alias is a name without alias", "Olga", "zed", "zed"},
      {"many users have no alias", "Olga", "", nullptr},
      {"one's alias may be one's own name", "Olga", "olga", nullptr},
  };
  // clang-format on
  for (const Case& c : adds) {
    SCOPED_TRACE(c.what);
    // A base of its own for each row, so a user accepted in one row cannot clash with the next.
    TempDir dir;
    UserBase base(dir.path(), true);
    StoredUser granny = User("Mildred Hexley");
    granny.record.alias = "Granny Hex";
    ASSERT_TRUE(base.Add(granny));
    ASSERT_TRUE(base.Add(User("Zed")));
    StoredUser fresh = User(c.name);
    fresh.record.alias = c.alias;
    // A null text marks the rows in which the add must succeed.
    if (!c.taken) {
      EXPECT_TRUE(base.Add(fresh));
      continue;
    }
    try {
      base.Add(fresh);
      ADD_FAILURE() << "added";
    } catch (const NameTakenError& e) {
      // The message repeats the text as the caller typed it, such as granny HEX, not the stored
      // Granny Hex.
      EXPECT_EQ(std::string(e.what()),
                "\"" + std::string(c.taken) + "\" is already the name or alias of another user");
    }
    EXPECT_EQ(base.Count(), 2) << "nothing was added";
    // There are two kinds of refusal: a name equal to another's name makes Add return false, while
    // a clash that involves an alias throws NameTakenError.
    EXPECT_FALSE(base.Add(User("zed"))) << "a taken name is still a plain refusal";
  }

  // A change is held to the same rule, for what it makes new only.
  TempDir dir;
  UserBase base(dir.path(), true);
  StoredUser granny = User("Mildred Hexley");
  granny.record.alias = "Granny Hex";
  base.Add(granny);
  base.Add(User("Zed"));
  EXPECT_THROW(base.Change("Zed", [](StoredUser& u) { u.record.alias = "GRANNY HEX"; }),
               NameTakenError);
  // The function had already put the new alias on its copy of the user, so this shows that the
  // check comes before the change is stored.
  EXPECT_EQ(base.Find("Zed")->record.alias, "") << "nothing written";
  StoredUser decoy = *base.Find("Zed");
  decoy.record.alias = "mildred hexley";
  // Update is held to the same rule as Change, here with an alias that is another user's name.
  EXPECT_THROW(base.Update(decoy), NameTakenError);
  EXPECT_TRUE(base.Change("Zed", [](StoredUser& u) { u.record.alias = "Zed"; }))
      << "one's own name";
  EXPECT_TRUE(base.Change("Mildred Hexley", [](StoredUser& u) { u.minutes_left = 5; }))
      << "a change that makes no name new is not checked";
}

// The query plan's steps of sql on the file at path, one line each.
std::vector<std::string> QueryPlan(const std::string& path, const std::string& sql) {
  // A plain connection, so the plan depends on the tables and indexes in the file and not on
  // anything UserBase does when it opens it.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  std::vector<std::string> steps;
  // Each row is one step of the plan, with its description in column 3. The lookup itself is not
  // run, so its parameters can stay unbound.
  while (sqlite3_step(st) == SQLITE_ROW)
    steps.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  // The statement has to go first, because sqlite3_close refuses to close a connection that still
  // has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return steps;
}

/// Whether every step that reads users searches an index (none reads every user).
bool SearchesOnly(const std::vector<std::string>& steps) {
  int searches = 0;
  for (const std::string& step : steps) {
    // Steps that do not name the table say nothing about how users are read.
    if (step.find("users") == std::string::npos) continue;
    // Relies on SQLite's wording: an index lookup starts with SEARCH, a read of the whole table
    // with SCAN.
    if (!step.starts_with("SEARCH users USING ")) return false;
    ++searches;
  }
  // A plan without a step on users must not pass as a good one.
  return searches > 0;
}

TEST(UserBase, NameAndAliasLookupsSearchAnIndexAlsoInAFileOfAnEarlierBuild) {
  TempDir dir;
  { UserBase base(dir.path(), true); }
  const std::string path = dir / "USERS.DB";
  const std::string lookups[] = {user_sql::kFindByName, user_sql::kFindByAlias,
                                 user_sql::kNameOrAliasTaken};
  for (const std::string& sql : lookups) EXPECT_TRUE(SearchesOnly(QueryPlan(path, sql))) << sql;

  // A file of an earlier build has no index on aliases: the alias lookups
  // read every user until the file is opened for writing once.
  RawSql(path, "DROP INDEX users_alias_nocase");
  // Shows that the dropped index matters. If these plans still searched an index, the last check
  // of the test would prove nothing.
  EXPECT_FALSE(SearchesOnly(QueryPlan(path, user_sql::kFindByAlias)));
  EXPECT_FALSE(SearchesOnly(QueryPlan(path, user_sql::kNameOrAliasTaken)));
  {
    UserBase base(dir.path(), false);
    // Also shows that the older file takes a new user as usual.
    ASSERT_TRUE(base.Add(User("Ann")));
  }
  for (const std::string& sql : lookups) EXPECT_TRUE(SearchesOnly(QueryPlan(path, sql))) << sql;
}

TEST(UserBase, LimitsAreKeptByLevelAndReplaced) {
  TempDir dir;
  UserBase base(dir.path(), true);
  EXPECT_TRUE(base.Limits().empty());
  base.SetLimit({20, 2000, 90});
  base.SetLimit({10, 1000, 60});
  // The same level again replaces its row, so two rows remain, sorted by level although 20 was set
  // first. The values are 32767 and -5, and both must come back unchanged.
  base.SetLimit({20, 32767, -5});
  const std::vector<SecurityLimit> limits = base.Limits();
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[0].security_level, 10);
  EXPECT_EQ(limits[0].kb_per_day, 1000);
  EXPECT_EQ(limits[0].minutes_per_day, 60);
  EXPECT_EQ(limits[1].security_level, 20);
  EXPECT_EQ(limits[1].kb_per_day, 32767);
  EXPECT_EQ(limits[1].minutes_per_day, -5);
  EXPECT_EQ(base.MinutesPerDay(10), 60);
  EXPECT_EQ(base.MinutesPerDay(11), kDefaultMinutesPerDay);
  // BOARD.INI's default row serves a level the table lacks.
  std::ofstream(dir / "BOARD.INI") << "DefaultKbPerDay=300\nDefaultMinutesPerDay=25\n";
  // BOARD.INI was written after the base was opened, so the default row is not fixed at opening.
  EXPECT_EQ(base.MinutesPerDay(11), 25);
  EXPECT_EQ(base.MinutesPerDay(10), 60);
  // The row carries the level that was asked for, with the numbers of the default.
  const SecurityLimit row = base.DefaultLimit(500);
  EXPECT_EQ(row.security_level, 500);
  EXPECT_EQ(row.kb_per_day, 300);
  EXPECT_EQ(row.minutes_per_day, 25);
}

TEST(UserBase, DailyCountersStartAfreshOnAnotherDay) {
  struct Case {
    const char* last_call;
    std::int16_t security;
    std::int32_t kb_after;
    std::int32_t minutes_after;
  };
  // clang-format off
  const Case cases[] = {
      {"2024-05-02", 10, 400, 7},                    // same day: kept
      {"2024-05-01", 10, 0, 45},                     // a day later: the level's minutes
      {"", 10, 0, 45},                               // never called
      {"2024-05-03", 10, 0, 45},                     // the clock went back: another day too
      {"2024-05-01", 99, 0, kDefaultMinutesPerDay},  // a level the table lacks
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_call);
    TempDir dir;
    UserBase base(dir.path(), true);
    // Only level 10 has a row. Level 99 in the last case therefore gets the built-in default, as
    // there is no BOARD.INI here.
    base.SetLimit({10, 1000, 45});
    StoredUser zed = User("Zed", c.security);
    zed.record.kb_downloaded_today = 400;
    zed.minutes_left = 7;
    zed.last_call = c.last_call;
    base.Add(zed);

    // Carries little more than a name, and level 10 from the helper. For the stored level 99 that
    // would give 45 minutes, so the expected default shows that the stored record is used.
    StoredUser caller = User("zed");
    base.StartDay(caller, "2024-05-02");
    EXPECT_EQ(caller.record.name, "Zed") << "filled from the stored record";
    EXPECT_EQ(caller.record.kb_downloaded_today, c.kb_after);
    EXPECT_EQ(caller.minutes_left, c.minutes_after);
    // Read again from the base, since StartDay must store the new day as well as fill in the
    // caller.
    const StoredUser stored = *base.Find("Zed");
    EXPECT_EQ(stored.record.kb_downloaded_today, c.kb_after);
    EXPECT_EQ(stored.minutes_left, c.minutes_after);
    EXPECT_EQ(stored.last_call, "2024-05-02");

    // A second start on the same day (another node) keeps what the first left.
    base.StoreLimits("Zed", 3, 999);
    // The date equals the stored one now, so 3 and 999 stay; a fresh start would give new minutes
    // and 0 kilobytes.
    base.StartDay(caller, "2024-05-02");
    EXPECT_EQ(caller.minutes_left, 3);
    EXPECT_EQ(caller.record.kb_downloaded_today, 999);
  }
}

TEST(UserBase, ApplyDayStoresNothing) {
  TempDir dir;
  UserBase base(dir.path(), true);
  StoredUser zed = User("Zed");
  zed.record.kb_downloaded_today = 400;
  zed.minutes_left = 7;
  zed.last_call = "2024-05-01";
  base.Add(zed);
  // A copy of the stored user: ApplyDay changes this copy, and the checks at the end find 7
  // minutes and the old date still in the base.
  StoredUser seen = *base.Find("Zed");
  base.ApplyDay(seen, "2024-05-02");
  EXPECT_EQ(seen.record.kb_downloaded_today, 0);
  EXPECT_EQ(seen.minutes_left, kDefaultMinutesPerDay);
  EXPECT_EQ(base.Find("Zed")->minutes_left, 7);
  EXPECT_EQ(base.Find("Zed")->last_call, "2024-05-01");
}

TEST(UserBase, TwoNodesChangingOneUserAtOnceLoseNothing) {
  constexpr int kRounds = 150;
  TempDir dir;
  {
    // The block ends this UserBase before the forks, because an SQLite connection must not be
    // carried into a child process.
    UserBase base(dir.path(), true);
    base.Add(User("Zed"));
  }
  // Each node is its own process with its own connection, as on a board.
  auto node = [&](bool store_limits) {
    const pid_t pid = fork();
    // The parent goes back with the child's id; only the child runs what follows.
    if (pid != 0) return pid;
    int code = 0;
    try {
      UserBase base(dir.path(), false);
      for (int i = 0; i < kRounds; ++i) {
        // Both nodes raise the same counter. If reading and writing were not one step, both could
        // read the same number and one of the two increments would be lost.
        base.Change("Zed", [](StoredUser& u) { ++u.record.kb_downloaded_today; });
        if (store_limits) {
          // A node's own counter store never undoes the other node's changes.
          base.Change("Zed", [](StoredUser& u) { ++u.minutes_left; });
        } else {
          base.Change("Zed", [i](StoredUser& u) { u.record.alias = "round " + std::to_string(i); });
        }
      }
    } catch (...) {
      // The exit code is how the child reports a failure, since a test failure recorded in its own
      // memory would not reach the parent.
      code = 1;
    }
    // Leaves at once, without going on into the rest of the test and without the child's copies of
    // the parent's objects, such as dir, being destroyed.
    _exit(code);
  };
  const pid_t first = node(true);
  const pid_t second = node(false);
  for (const pid_t pid : {first, second}) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed";
  }
  UserBase base(dir.path(), false);
  const StoredUser zed = *base.Find("Zed");
  // 150 increments from each node make 300. The minutes are raised by the first node only, so they
  // end at 150, and the last alias is round 149.
  EXPECT_EQ(zed.record.kb_downloaded_today, 2 * kRounds);
  EXPECT_EQ(zed.minutes_left, kRounds);
  EXPECT_EQ(zed.record.alias, "round " + std::to_string(kRounds - 1));
}

TEST(UserBase, IsWrittenAheadForSeveralNodes) {
  TempDir dir;
  { UserBase base(dir.path(), true); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "USERS.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Opens the file and reads all it holds; a UserBaseError naming the file is
// the only failure allowed.
void ExpectOpensOrFailsClearly(const TempDir& dir, bool must_fail) {
  try {
    UserBase base(dir.path(), false);
    // The results do not matter. Damage may lie in a page that only one of these calls reads, so
    // several kinds of read are made.
    base.All();
    base.Limits();
    base.Count();
    base.ReadRecord(3);
    // With must_fail false either outcome is accepted: the reads succeed, or they end in the one
    // clear error.
    EXPECT_FALSE(must_fail) << "opened a file that is no user base";
  } catch (const UserBaseError& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "USERS.DB"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
  }
}

TEST(UserBase, AFileThatIsNoUserBaseIsOneClearError) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  // clang-format off
  const Case cases[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& path) { WriteBytes(path, ""); }},
      {"text", [](const std::string& path) { WriteBytes(path, "Sysop\r\nZed\r\n"); }},
      {"random bytes",
       [](const std::string& path) {
         std::string bytes;
         // A fixed seed gives the same bytes on each run. Unsigned arithmetic wraps, and the shift
         // skips the low bits, which repeat quickly in a generator of this kind.
         unsigned seed = 7;
         for (int i = 0; i < 8192; ++i) bytes += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
         WriteBytes(path, bytes);
       }},
      {"another program's database",
       [](const std::string& path) { RawSql(path, "CREATE TABLE users (name TEXT);"); }},
      {"a newer schema",
       [](const std::string& path) {
         RawSql(path, "PRAGMA application_id = 1196576066; PRAGMA user_version = 2;");
       }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The first case writes nothing: opening with false must then fail and not make a new base.
    c.make(dir / "USERS.DB");
    ExpectOpensOrFailsClearly(dir, true);
  }
}

TEST(UserBase, ACutOrDamagedFileNeverCrashes) {
  TempDir made;
  {
    // SQLite moves the write-ahead log into the main file when the last connection closes, so the
    // block has to end before the file is read as a whole.
    UserBase base(made.path(), true);
    base.SetLimit({10, 1000, 60});
    for (int i = 0; i < 300; ++i) base.Add(User("Caller number " + std::to_string(i)));
  }
  const std::string whole = WholeFile(made / "USERS.DB");
  // Makes sure that the file is longer than two pages of 4096 bytes, so that cuts and damage reach
  // more than its first pages.
  ASSERT_GT(whole.size(), 8192u);
  // 509 shares no factor with 4096, so the cuts fall at changing places within a page.
  for (std::size_t length = 0; length < whole.size(); length += 509) {
    SCOPED_TRACE(length);
    TempDir dir;
    WriteBytes(dir / "USERS.DB", whole.substr(0, length));
    // With this step only length 0 is below 100, so the empty file must fail and the other cuts
    // may open or fail clearly.
    ExpectOpensOrFailsClearly(dir, length < 100);
  }
  for (std::size_t page = 0; page < whole.size(); page += 4096) {
    SCOPED_TRACE(page);
    std::string damaged = whole;
    // Starts 100 bytes into each page, which on the first page spares SQLite's 100-byte file
    // header, so the damage is met behind a header that still looks right. The minimum keeps a
    // short last page in bounds.
    for (std::size_t i = page + 100; i < std::min(whole.size(), page + 4096); i += 7)
      damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    TempDir dir;
    WriteBytes(dir / "USERS.DB", damaged);
    ExpectOpensOrFailsClearly(dir, false);
  }
}

TEST(UserBase, AWalkInRecordOrderReadsAheadAndStaysFresh) {
  TempDir dir;
  { UserBase base(dir.path(), true); }
  // Past two batches, with every field of a record telling its position.
  const int users = 2 * static_cast<int>(RecordWalk::kBatch) + 10;
  RawSql(dir / "USERS.DB",
         ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
          std::to_string(users) +
          ") INSERT INTO users (name, alias, security, terminal_flags, kb_today, minutes_left, "
          "last_call) SELECT 'User ' || i, substr('Alias of a long name ', 1 + i % 9), i % 300, "
          "i % 7, i, 0, '' FROM n")
             .c_str());
  // Opened after the rows were put in by SQL, whose numbering by i gives record n the name User n.
  UserBase base(dir.path(), false);
  auto expect_record = [&](int n) {
    SCOPED_TRACE(n);
    UserRecord record;
    ASSERT_TRUE(base.ReadRecord(n, record));
    EXPECT_EQ(record.name, "User " + std::to_string(n));
    // SQL's substr counts from 1 and this one from 0, so 1 + i % 9 there matches n % 9 here: for
    // record 10 both start at the second letter.
    EXPECT_EQ(record.alias, std::string("Alias of a long name ").substr(n % 9));
    EXPECT_EQ(record.security_level, n % 300);
    EXPECT_EQ(record.terminal_flags, n % 7);
    EXPECT_EQ(record.kb_downloaded_today, n);
  };
  for (int n = 0; n < users; ++n) expect_record(n);
  // Filled beforehand to show that reading past the end returns false and leaves the caller's name
  // as it was.
  UserRecord untouched{"Kept", "Kept", 1, 2, 3};
  EXPECT_FALSE(base.ReadRecord(users, untouched));
  EXPECT_EQ(untouched.name, "Kept");
  EXPECT_FALSE(base.ReadRecord(-1));
  // Record 5000 exists only while 2 * kBatch + 10 is above 5000, so this list has to change if
  // kBatch drops below 2496.
  for (int n : {users - 1, 300, 301, 5, 5000}) expect_record(n);  // jumps, then on from there

  // Another node's change shows once the walk has paused a while.
  RawSql(dir / "USERS.DB", "UPDATE users SET alias = 'Changed' WHERE name = 'User 6'");
  // The 50 ms on top make the pause longer than kFresh, not just equal to it.
  std::this_thread::sleep_for(RecordWalk::kFresh + std::chrono::milliseconds(50));
  EXPECT_EQ(base.ReadRecord(6)->alias, "Changed");
}

}  // namespace
}  // namespace grimbo

namespace grimbo {
namespace {

TEST(UserBaseMarks, AUserBaseOfTheFirstBuildGetsItsMarksAndAMarkGoesWithItsChange) {
  TempDir dir;
  {
    UserBase users(dir.path(), true);
    StoredUser victim;
    victim.record.name = "Victor Victim";
    victim.minutes_left = 50;
    ASSERT_TRUE(users.Add(victim));
  }
  // As the first build left it: no table of marks.
  RawSql(dir / "USERS.DB", "DROP TABLE curse_marks");

  // Opening the base must bring the dropped table back, or the first marked change would have
  // nowhere to put its mark.
  UserBase users(dir.path(), false);
  // Takes 5 minutes at each call, so the number of changes stored can be told from what is left.
  auto lose = [](StoredUser& u) { u.minutes_left -= 5; };
  ASSERT_TRUE(users.ChangeWithMark("Victor Victim", lose, "T1", 0));
  ASSERT_TRUE(users.ChangeWithMark("Victor Victim", lose, "T1", 2));
  // Two changes under one token keep both marks, each with the number it was given.
  EXPECT_EQ(users.Marks("T1"), (std::vector<std::int64_t>{0, 2}));
  // A new step drops the marks of the finished one, in its own transaction.
  ASSERT_TRUE(users.ChangeWithMark("Victor Victim", lose, "T2", 7));
  EXPECT_TRUE(users.Marks("T1").empty());
  EXPECT_EQ(users.Marks("T2"), (std::vector<std::int64_t>{7}));
  // 50 - 3 * 5 = 35: each of the three marked changes was stored once.
  EXPECT_EQ(users.Find("Victor Victim")->minutes_left, 35);
  // No such user: neither the change nor the mark.
  EXPECT_FALSE(users.ChangeWithMark("Nobody", lose, "T3", 1));
  // A first mark under T3 would have dropped those of T2. They are still here, so the refused
  // change left the table of marks as it was.
  EXPECT_EQ(users.Marks("T2"), (std::vector<std::int64_t>{7}));
  EXPECT_TRUE(users.Marks("T3").empty());
}

}  // namespace
}  // namespace grimbo
