// USERS.DB: the tables, the check that a file is ours, and the reads and
// writes of users and limits. Every write that reads first runs inside one
// BEGIN IMMEDIATE transaction, so nodes never lose each other's changes.
#include "board/user_base.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "board/record_walk.h"
#include "board/shm_pages.h"
#include "board/sql_statement.h"
#include "common/name_list.h"

namespace grimbo {
namespace {

// "GRMB": marks the file as a Grimbo user base in the SQLite header.
constexpr std::int64_t kApplicationId = 0x47524D42;
constexpr std::int64_t kSchemaVersion = 1;
// Eight nodes queue for the write lock; each holds it for a few statements.
constexpr int kBusyTimeoutMs = 10000;

// STRICT tables and range checks keep a hand-edited file inside the types of
// the host's records.
constexpr const char* kSchema = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  alias TEXT NOT NULL,
  security INTEGER NOT NULL CHECK (security BETWEEN -32768 AND 32767),
  terminal_flags INTEGER NOT NULL CHECK (terminal_flags BETWEEN 0 AND 65535),
  kb_today INTEGER NOT NULL CHECK (kb_today BETWEEN -2147483648 AND 2147483647),
  minutes_left INTEGER NOT NULL CHECK (minutes_left BETWEEN -2147483648 AND 2147483647),
  last_call TEXT NOT NULL
) STRICT;
CREATE TABLE security_limits (
  level INTEGER PRIMARY KEY CHECK (level BETWEEN -32768 AND 32767),
  kb_per_day INTEGER NOT NULL CHECK (kb_per_day BETWEEN -32768 AND 32767),
  minutes_per_day INTEGER NOT NULL CHECK (minutes_per_day BETWEEN -32768 AND 32767)
) STRICT;
CREATE TABLE curse_marks (
  token TEXT NOT NULL,
  record INTEGER NOT NULL,
  PRIMARY KEY (token, record)
) STRICT;
CREATE INDEX users_alias_nocase ON users (alias COLLATE NOCASE);
PRAGMA application_id = 1196576066;
PRAGMA user_version = 1;
)sql";
static_assert(kApplicationId == 1196576066 && kSchemaVersion == 1, "kSchema sets both");

StoredUser ReadUser(SqlStatement& st) {
  StoredUser user;
  user.id = st.Int(0);
  ReadRecordColumns(st, user.record);
  user.minutes_left = static_cast<std::int32_t>(st.Int(6));
  user.last_call = st.Text(7);
  return user;
}

// Binds alias to last_call as parameters first..first+5.
void BindFields(SqlStatement& st, int first, const StoredUser& user) {
  st.Bind(first, user.record.alias)
      .Bind(first + 1, std::int64_t{user.record.security_level})
      .Bind(first + 2, std::int64_t{user.record.terminal_flags})
      .Bind(first + 3, std::int64_t{user.record.kb_downloaded_today})
      .Bind(first + 4, std::int64_t{user.minutes_left})
      .Bind(first + 5, user.last_call);
}

/// path as the path of an SQLite file: URI, escaped where a URI must be.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri;
}

}  // namespace

void ReadRecordColumns(SqlStatement& st, UserRecord& record) {
  record.name.assign(st.TextView(1));
  record.alias.assign(st.TextView(2));
  record.security_level = static_cast<std::int16_t>(st.Int(3));
  record.terminal_flags = static_cast<std::uint16_t>(st.Int(4));
  record.kb_downloaded_today = static_cast<std::int32_t>(st.Int(5));
}

std::string TodayDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

UserBase::UserBase(const std::string& dir, bool create)
    : dir_(dir), path_((std::filesystem::path(dir) / kUserBaseFile).string()) {
  try {
    Open(create);
  } catch (...) {
    sqlite3_close_v2(db_);
    throw;
  }
}

UserBase::UserBase(const std::string& dir, ReadOnlyUse)
    : dir_(dir), path_((std::filesystem::path(dir) / kUserBaseFile).string()) {
  try {
    OpenReadOnly();
  } catch (...) {
    sqlite3_close_v2(db_);
    throw;
  }
}

UserBase::~UserBase() {
  walk_.reset();  // its statements before the connection
  sqlite3_close_v2(db_);
}

UserBase::FileKind UserBase::Kind() {
  SqlStatement st(db_, path_,
                  "SELECT (SELECT application_id FROM pragma_application_id), "
                  "(SELECT user_version FROM pragma_user_version), "
                  "(SELECT count(*) FROM sqlite_schema)");
  st.Step();
  if (st.Int(0) == kApplicationId) {
    if (st.Int(1) > kSchemaVersion)
      throw UserBaseError(path_ + " is of a newer schema version (" + std::to_string(st.Int(1)) +
                          ") than this grimbo knows");
    return FileKind::kOurs;
  }
  return st.Int(0) == 0 && st.Int(2) == 0 ? FileKind::kEmpty : FileKind::kForeign;
}

void UserBase::OpenReadOnly() {
  // A WAL file needs its -shm beside it; in a directory nobody may write in,
  // no node can be writing either, so the file is read as it stands.
  const bool writable_dir = access(dir_.c_str(), W_OK) == 0;
  OpenFile(FileUri(path_) + (writable_dir ? "?mode=ro" : "?mode=ro&immutable=1"),
           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, false);
  CheckedKind(false);
}

void UserBase::OpenFile(const std::string& name, int flags, bool create) {
  std::error_code ignored;
  if (!create && !std::filesystem::exists(path_, ignored))
    throw UserBaseError("no user base at " + path_ + " (grimbo init makes one)");
  WholeSharedMemoryPages();
  // A connection is one thread's (a UserBase is never shared), so SQLite's
  // own lock around every call is dropped: a search calls it a million times.
  if (const int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
      rc != SQLITE_OK)
    ThrowSqlError(db_, path_, rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The file may come from anywhere: its schema runs no SQL functions with
  // side effects, and writes cannot damage it through the back door.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

UserBase::FileKind UserBase::CheckedKind(bool create) {
  const FileKind found = Kind();
  if (found == FileKind::kForeign) throw UserBaseError(path_ + " is not a Grimbo user base");
  if (found == FileKind::kEmpty && !create)
    throw UserBaseError(path_ + " is empty (grimbo init makes the user base)");
  return found;
}

void UserBase::Open(bool create) {
  OpenFile(path_, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), create);
  const FileKind found = CheckedKind(create);
  // Only a file known to be ours is switched to WAL; the mode stays in the file.
  SqlExec(db_, path_, "PRAGMA journal_mode = WAL");
  // A commit is on the disk when it returns: the record files are changed
  // after a damage or a payment is stored and their journals trust the
  // marks, so a power cut must not take a commit back. SQLite's default
  // depends on how it was built, and in WAL mode NORMAL syncs at checkpoints only.
  SqlExec(db_, path_, "PRAGMA synchronous = FULL");
  if (found == FileKind::kEmpty) {
    SqlTransaction tx(db_, path_);
    // Another node may have made the tables while this one waited for the lock.
    if (Kind() == FileKind::kEmpty) {
      CreateTables();
      created_ = true;
    }
    tx.Commit();
  }
  CreateAccountTable();
  CreateBanTable();
  // Password hashes live here: readable by the board's own user only. The
  // -wal and -shm files SQLite makes take this file's mode. Another user's
  // base (EPERM) or one on a read-only disk keeps its mode: its owner's own
  // open made it private.
  if (chmod(path_.c_str(), S_IRUSR | S_IWUSR) != 0 && errno != EPERM && errno != EROFS)
    throw UserBaseError("cannot make " + path_ +
                        " readable by its owner only: " + std::strerror(errno));
  EnsureMarks();
  EnsureAliasIndex();
  EnsureLockoutTable();
}

void UserBase::CreateTables() { SqlExec(db_, path_, kSchema); }

// The marks of the curse steps that the host stores with a damage or a
// payment (StoreMark); a file of the first build has no such table yet.
constexpr const char* kMarksTable =
    "CREATE TABLE IF NOT EXISTS curse_marks (token TEXT NOT NULL, record INTEGER NOT NULL, "
    "PRIMARY KEY (token, record)) STRICT";

void UserBase::EnsureMarks() { EnsureSchemaObject("curse_marks", kMarksTable); }

void UserBase::EnsureSchemaObject(const char* name, const char* sql) {
  SqlStatement st(db_, path_, "SELECT count(*) FROM sqlite_schema WHERE name = ?1");
  st.Bind(1, std::string_view(name));
  st.Step();
  if (st.Int(0) > 0) return;
  SqlTransaction tx(db_, path_);
  SqlExec(db_, path_, sql);
  tx.Commit();
}

// Aliases are looked up letter case ignored, as names are through their
// UNIQUE COLLATE NOCASE index; a file of an earlier build has no index on
// them, and a lookup read every user. Builds before it use the file as ever,
// so the schema version stays.
constexpr const char* kAliasIndex =
    "CREATE INDEX IF NOT EXISTS users_alias_nocase ON users (alias COLLATE NOCASE)";

void UserBase::EnsureAliasIndex() { EnsureSchemaObject("users_alias_nocase", kAliasIndex); }

void UserBase::SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

bool UserBase::ChangeWithMark(const std::string& name,
                              const std::function<void(StoredUser&)>& change,
                              const std::string& token, std::int64_t record) {
  SqlTransaction tx(db_, path_);
  std::optional<StoredUser> user = Find(name);
  if (!user) return false;
  change(*user);
  Write(*user);
  SqlStatement drop(db_, path_, "DELETE FROM curse_marks WHERE token <> ?1");
  drop.Bind(1, token);
  drop.Step();
  SqlStatement mark(db_, path_,
                    "INSERT OR IGNORE INTO curse_marks (token, record) VALUES (?1, ?2)");
  mark.Bind(1, token).Bind(2, record);
  mark.Step();
  tx.Commit();
  return true;
}

void UserBase::Settle() {
  SqlTransaction tx(db_, path_);
  SqlExec(db_, path_, "INSERT OR IGNORE INTO curse_marks (token, record) VALUES ('', -1)");
  SqlExec(db_, path_, "DELETE FROM curse_marks WHERE token = ''");
  tx.Commit();
  unsettled_ = false;
}

StoreResult UserBase::StoreWithMark(const std::string& name,
                                    const std::function<void(StoredUser&)>& change,
                                    const std::string& token, std::int64_t record,
                                    std::string& why) {
  try {
    return ChangeWithMark(name, change, token, record) ? StoreResult::kStored
                                                       : StoreResult::kFailed;
  } catch (const UserBaseBusy& e) {
    why = e.what();
    return StoreResult::kFailed;
  } catch (const UserBaseError& e) {
    why = e.what();
  }
  // The commit's frames may be whole in the WAL beyond what this connection
  // knows of: the next commit is written over them, and once it is synced
  // no WAL recovery can bring them back.
  unsettled_ = true;
  try {
    Settle();
  } catch (const UserBaseError&) {
    return StoreResult::kUnsettled;
  }
  return StoreResult::kFailed;
}

std::vector<std::int64_t> UserBase::Marks(const std::string& token) {
  if (unsettled_) Settle();
  SqlStatement st(db_, path_, "SELECT record FROM curse_marks WHERE token = ?1 ORDER BY record");
  st.Bind(1, token);
  std::vector<std::int64_t> records;
  while (st.Step()) records.push_back(st.Int(0));
  return records;
}

bool ReadMarksLogged(UserBase& users, HostServices& host, std::string_view token,
                     std::vector<std::int64_t>& records) {
  try {
    records = users.Marks(std::string(token));
    return true;
  } catch (const UserBaseError& e) {
    host.LogLine(0, "Host : Cannot read the marks: " + std::string(e.what()));
    return false;
  }
}

std::optional<StoredUser> UserBase::Find(const std::string& name) {
  SqlStatement st(db_, path_, user_sql::kFindByName);
  st.Bind(1, name);
  if (!st.Step()) return std::nullopt;
  return ReadUser(st);
}

void UserBase::CheckNamesFree(const std::string& name, const std::string& alias,
                              std::int64_t self) {
  for (const std::string* text : {&name, &alias}) {
    if (text->empty()) continue;  // many users may have no alias
    // Two lookups, one on each index: an OR of the two would read every user.
    SqlStatement st(db_, path_, user_sql::kNameOrAliasTaken);
    st.Bind(1, self).Bind(2, *text);
    if (st.Step())
      throw NameTakenError("\"" + *text + "\" is already the name or alias of another user");
  }
}

// Kept apart from users, made by the first door run that needs it, so a user
// base from before stays as it was.
constexpr const char* kDoorNamesTable =
    "CREATE TABLE IF NOT EXISTS door_names (name TEXT PRIMARY KEY COLLATE NOCASE, "
    "given TEXT NOT NULL, real_name INTEGER NOT NULL CHECK (real_name IN (0, 1))) STRICT";

std::optional<DoorName> UserBase::FindDoorName(const std::string& name) {
  SqlStatement(db_, path_, kDoorNamesTable).Step();
  SqlStatement st(db_, path_, "SELECT given, real_name FROM door_names WHERE name = ?1");
  st.Bind(1, name);
  if (!st.Step()) return std::nullopt;
  return DoorName{st.Text(0), st.Int(1) != 0};
}

void UserBase::StoreDoorName(const std::string& name, const DoorName& door_name) {
  SqlStatement(db_, path_, kDoorNamesTable).Step();
  SqlStatement st(db_, path_,
                  "INSERT OR REPLACE INTO door_names (name, given, real_name) VALUES (?1, ?2, ?3)");
  st.Bind(1, name).Bind(2, door_name.given).Bind(3, std::int64_t{door_name.real_name ? 1 : 0});
  st.Step();
}

std::optional<StoredUser> UserBase::FindByAlias(const std::string& alias) {
  if (alias.empty()) return std::nullopt;
  SqlStatement st(db_, path_, user_sql::kFindByAlias);
  st.Bind(1, alias);
  if (!st.Step()) return std::nullopt;
  return ReadUser(st);
}

bool UserBase::Add(const StoredUser& user) {
  SqlTransaction tx(db_, path_);
  if (!Insert(user)) return false;
  tx.Commit();
  return true;
}

bool UserBase::Remove(const std::string& name) {
  SqlTransaction tx(db_, path_);
  const std::optional<StoredUser> user = Find(name);
  if (!user) return false;
  // The tables carry no foreign keys SQLite enforces: each goes by hand.
  SqlStatement account(db_, path_, "DELETE FROM accounts WHERE user_id = ?1");
  account.Bind(1, user->id).Step();
  SqlStatement(db_, path_, kDoorNamesTable).Step();
  SqlStatement door_name(db_, path_, "DELETE FROM door_names WHERE name = ?1");
  door_name.Bind(1, user->record.name).Step();
  SqlStatement row(db_, path_, "DELETE FROM users WHERE id = ?1");
  row.Bind(1, user->id).Step();
  tx.Commit();
  if (walk_) walk_->Forget();  // the record positions after it have moved
  return true;
}

bool UserBase::Insert(const StoredUser& user) {
  if (Find(user.record.name)) return false;
  CheckNamesFree(user.record.name, user.record.alias, 0);
  SqlStatement st(db_, path_,
                  "INSERT INTO users (name, alias, security, terminal_flags, kb_today, "
                  "minutes_left, last_call) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  st.Bind(1, user.record.name);
  BindFields(st, 2, user);
  const int rc = st.StepCode();
  if (rc == SQLITE_CONSTRAINT_UNIQUE) return false;
  if (rc != SQLITE_DONE) ThrowSqlError(db_, path_, rc);
  return true;
}

bool UserBase::Update(const StoredUser& user) {
  return Change(user.record.name, [&user](StoredUser& stored) {
    const std::int64_t id = stored.id;
    const std::string name = stored.record.name;
    stored = user;
    stored.id = id;
    stored.record.name = name;
  });
}

void UserBase::Write(const StoredUser& user) {
  SqlStatement st(db_, path_,
                  "UPDATE users SET alias = ?1, security = ?2, terminal_flags = ?3, "
                  "kb_today = ?4, minutes_left = ?5, last_call = ?6, name = ?7 WHERE id = ?8");
  BindFields(st, 1, user);
  st.Bind(7, user.record.name).Bind(8, user.id);
  st.Step();
}

bool UserBase::Change(const std::string& name, const std::function<void(StoredUser&)>& change) {
  SqlTransaction tx(db_, path_);
  std::optional<StoredUser> user = Find(name);
  if (!user) return false;
  const StoredUser before = *user;
  change(*user);
  // Only what the change makes new is checked: a board from before the rule
  // may hold a clash, and its users must still be able to call.
  const bool renamed = !NamesEqual(user->record.name, before.record.name);
  const bool realiased = !NamesEqual(user->record.alias, before.record.alias);
  if (renamed || realiased)
    CheckNamesFree(renamed ? user->record.name : "", realiased ? user->record.alias : "", user->id);
  Write(*user);
  tx.Commit();
  return true;
}

bool UserBase::StoreLimits(const std::string& name, std::int32_t minutes_left,
                           std::int32_t kb_today) {
  SqlTransaction tx(db_, path_);
  SqlStatement st(db_, path_, "UPDATE users SET minutes_left = ?1, kb_today = ?2 WHERE name = ?3");
  st.Bind(1, std::int64_t{minutes_left}).Bind(2, std::int64_t{kb_today}).Bind(3, name);
  st.Step();
  const bool found = sqlite3_changes(db_) > 0;
  tx.Commit();
  return found;
}

void UserBase::ApplyDay(StoredUser& user, const std::string& today) {
  if (user.last_call == today) return;
  user.record.kb_downloaded_today = 0;
  user.minutes_left = MinutesPerDay(user.record.security_level);
  user.last_call = today;
}

void UserBase::StartDay(StoredUser& user, const std::string& today) {
  const bool stored = Change(user.record.name, [&](StoredUser& u) {
    ApplyDay(u, today);
    user = u;
  });
  if (!stored) ApplyDay(user, today);
}

std::int32_t UserBase::Count() {
  SqlStatement st(db_, path_, "SELECT count(*) FROM users");
  st.Step();
  return static_cast<std::int32_t>(st.Int(0));
}

std::optional<UserRecord> UserBase::ReadRecord(std::int32_t n) {
  UserRecord record;
  if (!ReadRecord(n, record)) return std::nullopt;
  return record;
}

bool UserBase::ReadRecord(std::int32_t n, UserRecord& record) {
  if (!walk_) walk_ = std::make_unique<RecordWalk>(db_, path_);
  return walk_->Read(n, record);
}

std::vector<StoredUser> UserBase::All() {
  SqlStatement st(db_, path_, user_sql::kAllUsers);
  std::vector<StoredUser> users;
  while (st.Step()) users.push_back(ReadUser(st));
  return users;
}

std::vector<SecurityLimit> UserBase::Limits() {
  SqlStatement st(db_, path_,
                  "SELECT level, kb_per_day, minutes_per_day FROM security_limits ORDER BY level");
  std::vector<SecurityLimit> limits;
  while (st.Step()) {
    limits.push_back({static_cast<std::int16_t>(st.Int(0)), static_cast<std::int16_t>(st.Int(1)),
                      static_cast<std::int16_t>(st.Int(2))});
  }
  return limits;
}

void UserBase::SetLimit(const SecurityLimit& limit) {
  SqlStatement st(db_, path_,
                  "INSERT INTO security_limits (level, kb_per_day, minutes_per_day) "
                  "VALUES (?1, ?2, ?3) ON CONFLICT (level) DO UPDATE SET "
                  "kb_per_day = excluded.kb_per_day, minutes_per_day = excluded.minutes_per_day");
  st.Bind(1, std::int64_t{limit.security_level})
      .Bind(2, std::int64_t{limit.kb_per_day})
      .Bind(3, std::int64_t{limit.minutes_per_day});
  st.Step();
}

std::int16_t UserBase::MinutesPerDay(std::int16_t security_level) {
  SqlStatement st(db_, path_, "SELECT minutes_per_day FROM security_limits WHERE level = ?1");
  st.Bind(1, std::int64_t{security_level});
  return st.Step() ? static_cast<std::int16_t>(st.Int(0))
                   : DefaultLimit(security_level).minutes_per_day;
}

SecurityLimit UserBase::DefaultLimit(std::int16_t security_level) {
  BoardSettings settings;
  try {
    settings = ReadBoardSettings(dir_);
  } catch (const BoardSettingsError&) {
    // The start of a call reports a bad BOARD.INI; the built-in row serves here.
  }
  return {security_level, static_cast<std::int16_t>(settings.default_kb_per_day),
          static_cast<std::int16_t>(settings.default_minutes_per_day)};
}

}  // namespace grimbo
