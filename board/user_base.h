// UserBase: the board's users and security limits in USERS.DB (SQLite) in the
// system directory. WAL and a busy timeout let several nodes work at once;
// every statement is prepared, so names may hold anything.
//
// Names and aliases are kept apart, with ASCII letter case ignored as every
// name comparison of the system is: no user's name or alias may be another
// user's name or alias, so a protected user cannot be shadowed by a decoy
// and a curse record names one user only. Record order is the order in which users were added. The
// daily counters (KB downloaded today, minutes left today) belong to the day
// in last_call; on a later day they start afresh from the limits table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_settings.h"
#include "host/host_services.h"

struct sqlite3;

namespace grimbo {

class RecordWalk;
class SqlStatement;

/// The lookups of a user with letter case ignored: by name (Find, the
/// logon), by alias (FindByAlias) and by either, for another user than ?1
/// (the check that a name or alias is free). Each searches an index, so none
/// grows with the number of users.
namespace user_sql {
// A user's record (ReadRecordColumns reads these six), then the rest of a
// stored user.
#define GRIMBO_RECORD_COLUMNS "SELECT id, name, alias, security, terminal_flags, kb_today"
#define GRIMBO_USER_COLUMNS GRIMBO_RECORD_COLUMNS ", minutes_left, last_call FROM users "
inline constexpr const char* kAllUsers = GRIMBO_USER_COLUMNS "ORDER BY id";
inline constexpr const char* kFindByName = GRIMBO_USER_COLUMNS "WHERE name = ?1";
inline constexpr const char* kFindByAlias =
    GRIMBO_USER_COLUMNS "WHERE alias = ?1 COLLATE NOCASE ORDER BY id";
inline constexpr const char* kRecordsAfterId =
    GRIMBO_RECORD_COLUMNS " FROM users WHERE id > ?1 ORDER BY id LIMIT ?2";
inline constexpr const char* kRecordsFromPosition =
    GRIMBO_RECORD_COLUMNS " FROM users ORDER BY id LIMIT ?2 OFFSET ?1";
#undef GRIMBO_USER_COLUMNS
#undef GRIMBO_RECORD_COLUMNS
inline constexpr const char* kNameOrAliasTaken =
    "SELECT 1 WHERE EXISTS (SELECT 1 FROM users WHERE name = ?2 AND id != ?1) "
    "OR EXISTS (SELECT 1 FROM users WHERE alias = ?2 COLLATE NOCASE AND id != ?1)";
}  // namespace user_sql

/// Columns 1 to 5 of a row of user_sql's lookups into record, keeping the
/// strings' room.
void ReadRecordColumns(SqlStatement& st, UserRecord& record);

/// One entry of the ban list: a network (AddressPrefix's canonical text),
/// why, and the date it was added (YYYY-MM-DD).
struct BanEntry {
  std::string prefix;
  std::string reason;
  std::string added;
};

/// A lock-out of grimbo serve after failed logons, kept across its restarts:
/// an address, or (by_name) a far board's [TAG]Name, refused until ends
/// (seconds of the Unix epoch).
struct LockoutEntry {
  std::string subject;
  bool by_name = false;
  std::int64_t ends = 0;
  friend bool operator==(const LockoutEntry&, const LockoutEntry&) = default;
};

struct StoredUser {
  std::int64_t id = 0;  ///< record order
  UserRecord record;
  std::int32_t minutes_left = 0;  ///< minutes left today
  std::string last_call;          ///< date of the last call, YYYY-MM-DD
};

/// What door mode learned of a user's name from the board: the name as the
/// drop file gave it (perhaps longer than the 25 characters a record keeps),
/// and whether the board gave it as a real name beside a different handle.
struct DoorName {
  std::string given;
  bool real_name = false;
};

/// A failure of the user base: one clear line for the caller of the command.
struct UserBaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Another node held USERS.DB past the busy timeout: nothing was written.
struct UserBaseBusy : UserBaseError {
  using UserBaseError::UserBaseError;
};

/// A new name or alias that another user already goes by; what() is one line
/// fit to show the sysop or a caller signing up.
struct NameTakenError : UserBaseError {
  using UserBaseError::UserBaseError;
};

inline constexpr const char* kUserBaseFile = "USERS.DB";

/// Today's local date as YYYY-MM-DD, the form of last_call.
std::string TodayDate();

/// Opens the user base for reading only (UserBase(dir, kReadOnlyUse)).
struct ReadOnlyUse {};
inline constexpr ReadOnlyUse kReadOnlyUse{};

class UserBase {
 public:
  /// Opens (and with create, makes) USERS.DB in dir; throws UserBaseError,
  /// also for a file that is corrupt or not a Grimbo user base.
  UserBase(const std::string& dir, bool create);
  /// Opens USERS.DB for reading only, so the sysop's commands that only look
  /// work in a system directory this process may not write in. Every write
  /// throws UserBaseError.
  UserBase(const std::string& dir, ReadOnlyUse);
  ~UserBase();
  UserBase(const UserBase&) = delete;
  UserBase& operator=(const UserBase&) = delete;

  /// True when this open made the tables (a new, empty user base).
  bool Created() const { return created_; }

  std::optional<StoredUser> Find(const std::string& name);
  /// The first user whose alias is alias, letter case ignored; none for "".
  std::optional<StoredUser> FindByAlias(const std::string& alias);
  /// Door mode's note on the name of the user called name, if any.
  std::optional<DoorName> FindDoorName(const std::string& name);
  void StoreDoorName(const std::string& name, const DoorName& door_name);
  /// Adds a user; false when another user has that name. Throws
  /// NameTakenError when the name is another user's alias, or the alias
  /// another user's name or alias.
  bool Add(const StoredUser& user);
  /// Removes the user named name with their network account (password
  /// hash, SSH keys) and door mode's note on their name, in one
  /// transaction; false when there is no such user.
  bool Remove(const std::string& name);
  /// Writes every field of the user named user.record.name; false when there
  /// is no such user. A new alias is held to the rule of Add.
  bool Update(const StoredUser& user);
  /// Reads the user, lets change alter it and writes it back, all in one
  /// transaction, so a change made meanwhile by another node is never lost.
  /// False when there is no such user. A name or alias that change makes new
  /// is held to the rule of Add (NameTakenError, nothing written).
  bool Change(const std::string& name, const std::function<void(StoredUser&)>& change);
  /// Stores minutes left and KB downloaded today of one user in one
  /// transaction, touching no other field; false when there is no such user.
  bool StoreLimits(const std::string& name, std::int32_t minutes_left, std::int32_t kb_today);
  /// Changes the user as Change does and stores the mark (token, record) in
  /// the same transaction, dropping the marks of every other token (their
  /// steps are finished: whoever marks a new step has recovered the old).
  /// False when there is no such user; nothing is stored then.
  bool ChangeWithMark(const std::string& name, const std::function<void(StoredUser&)>& change,
                      const std::string& token, std::int64_t record);
  /// ChangeWithMark for a store that may fail, with what became of it.
  /// After an I/O failure the frames that reached the WAL could still be
  /// brought back by the WAL recovery of the next opener, unseen by this
  /// connection: a synced write transaction goes over them first (kFailed
  /// when it goes through, kUnsettled when it fails too). A busy timeout
  /// wrote nothing: kFailed. why gets the failure's text.
  StoreResult StoreWithMark(const std::string& name, const std::function<void(StoredUser&)>& change,
                            const std::string& token, std::int64_t record, std::string& why);
  /// The records marked under token, as the disk holds them: after a
  /// kUnsettled store the synced write is tried again first, and while it
  /// fails the marks cannot be read (UserBaseError).
  std::vector<std::int64_t> Marks(const std::string& token);
  /// How long a write waits for another node's lock before it fails.
  void SetBusyTimeout(int milliseconds);
  /// Starts the daily counters afresh when the last call was on an earlier day,
  /// records today as the day of the last call and stores it; user is filled
  /// with the stored record. Two nodes starting one user's day reset it once.
  void StartDay(StoredUser& user, const std::string& today);
  /// The user's counters as they stand on today, without storing anything.
  void ApplyDay(StoredUser& user, const std::string& today);

  std::int32_t Count();
  /// The user at record position n (from 0), in record order.
  std::optional<UserRecord> ReadRecord(std::int32_t n);
  /// ReadRecord into record, whose strings keep their room; false (record
  /// untouched) when there is no such position. A walk in record order costs
  /// one step of a kept statement a record.
  bool ReadRecord(std::int32_t n, UserRecord& record);
  std::vector<StoredUser> All();

  /// The limits table in order of security level.
  std::vector<SecurityLimit> Limits();
  /// Adds the level's entry or replaces it.
  void SetLimit(const SecurityLimit& limit);
  /// Minutes a day of the level's entry, the default row's without one.
  std::int16_t MinutesPerDay(std::int16_t security_level);
  /// The row of a level the table lacks: DefaultKbPerDay and
  /// DefaultMinutesPerDay of BOARD.INI beside USERS.DB (the built-in
  /// defaults when it has none or cannot be read), for security_level.
  SecurityLimit DefaultLimit(std::int16_t security_level);

  // Network accounts (user_accounts.cpp): a password hash and SSH public keys
  // per user, in a table of their own beside the users.

  /// The user's password hash; empty when the user has none or is not there.
  std::string PasswordHash(const std::string& name);
  /// Stores hash as the user's password hash; false when there is no such user.
  bool SetPasswordHash(const std::string& name, const std::string& hash);
  /// Adds user with a password hash in one transaction, so a failure
  /// leaves no user without it; false when the name is taken (and
  /// NameTakenError as Add).
  bool AddWithPassword(const StoredUser& user, const std::string& hash);
  /// The user's SSH public keys, one OpenSSH key line each.
  std::vector<std::string> SshKeys(const std::string& name);
  /// Adds an OpenSSH public key line; false when there is no such user.
  bool AddSshKey(const std::string& name, const std::string& key_line);
  /// Removes the user's key number n (from 1, in SshKeys order); false when
  /// the user has no such key.
  bool RemoveSshKey(const std::string& name, std::size_t n);

  // The ban list (user_bans.cpp): networks whose connections the server
  // closes at accept, in a table of their own.

  /// Every entry, in the order added; none from a base of a build without the list.
  std::vector<BanEntry> Bans();
  /// Adds the entry, or gives an entry already there the new reason; false then.
  bool AddBan(const BanEntry& ban);
  /// Removes the entry of prefix; false when there is none.
  bool RemoveBan(const std::string& prefix);

  // The lock-outs (user_lockouts.cpp): grimbo serve's refusals after failed
  // logons, so a restart gives a guesser no tries back.

  /// The most lock-outs kept: a flood from many addresses cannot grow the
  /// table past it, the ones that end first making room.
  static constexpr std::int64_t kMaxLockouts = 4096;
  /// Drops the lock-outs that ended by now and gives the others, those
  /// that end first first.
  std::vector<LockoutEntry> LiveLockouts(std::int64_t now);
  /// Keeps entry (a lock-out of the same subject ends at the later of the
  /// two), and drops in the same transaction those that ended by now and
  /// those past kMaxLockouts.
  void StoreLockout(const LockoutEntry& entry, std::int64_t now);

 private:
  /// Throws NameTakenError when name, or a non-empty alias, is the name or
  /// alias of a user other than the one with id self (0: none).
  void CheckNamesFree(const std::string& name, const std::string& alias, std::int64_t self);
  void Open(bool create);
  void OpenReadOnly();
  /// The checks of a file that is there: ours, of a schema this build knows.
  enum class FileKind { kEmpty, kOurs, kForeign };
  FileKind Kind();
  /// Kind(), with the errors of a foreign file and (unless create) an empty one.
  FileKind CheckedKind(bool create);
  /// Opens name (a path, or a URI with SQLITE_OPEN_URI) and sets the
  /// connection up; the file must be there unless create.
  void OpenFile(const std::string& name, int flags, bool create);
  void CreateTables();
  /// The table of marks, added to a user base of an older build.
  void EnsureMarks();
  void EnsureAliasIndex();
  /// The lock-outs' table, added to a user base of an older build; the
  /// schema version stays, so older builds open the file as ever.
  void EnsureLockoutTable();
  /// Makes the table or index name with sql unless the file has it.
  void EnsureSchemaObject(const char* name, const char* sql);
  void Write(const StoredUser& user);
  /// Add's insert, in a transaction the caller holds; false when the name is taken.
  bool Insert(const StoredUser& user);
  /// SetPasswordHash's write, in a transaction the caller holds.
  bool StorePasswordHash(const std::string& name, const std::string& hash);
  void CreateAccountTable();
  void CreateBanTable();
  /// A write transaction that changes nothing, synced: what a failed commit
  /// left in the WAL after this connection's last frame is overwritten.
  void Settle();

  std::string dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  bool created_ = false;
  bool unsettled_ = false;  ///< a failed store's frames may still stand in the WAL

  /// ReadRecord's walk, made at the first read.
  std::unique_ptr<RecordWalk> walk_;
};

/// A host's ReadMarks over users: false, with one line in host's log, when
/// the marks cannot be read.
bool ReadMarksLogged(UserBase& users, HostServices& host, std::string_view token,
                     std::vector<std::int64_t>& records);

}  // namespace grimbo
