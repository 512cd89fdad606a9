// UserBase: the board's users and security limits in USERS.DB (SQLite) in the
// system directory. WAL and a busy timeout let several nodes work at once;
// every statement is prepared, so names may hold anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"

struct sqlite3;

namespace grimbo {

struct StoredUser {
  std::int64_t id = 0;           ///< record order
  UserRecord record;
  std::int32_t minutes_left = 0; ///< minutes left today
  std::string last_call;         ///< date of the last call, YYYY-MM-DD
};

/// A failure of the user base: one clear line for the caller of the command.
struct UserBaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class UserBase {
 public:
  /// Opens (and with create, makes) USERS.DB in dir; throws UserBaseError.
  UserBase(const std::string& dir, bool create);
  ~UserBase();
  UserBase(const UserBase&) = delete;
  UserBase& operator=(const UserBase&) = delete;

  std::optional<StoredUser> Find(const std::string& name);
  /// Adds a user; false when the name is taken.
  bool Add(const StoredUser& user);
  /// Writes every field of the user named user.record.name.
  void Update(const StoredUser& user);
  /// Stores minutes left and KB downloaded today of one user in one transaction.
  void StoreLimits(const std::string& name, std::int32_t minutes_left, std::int32_t kb_today);
  /// Starts the daily counters afresh when the last call was on an earlier day.
  void StartDay(StoredUser& user, const std::string& today);

  std::int32_t Count();
  /// The user at record position n (from 0), in record order.
  std::optional<UserRecord> ReadRecord(std::int32_t n);
  std::vector<StoredUser> All();

  std::vector<SecurityLimit> Limits();
  void SetLimit(const SecurityLimit& limit);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace grimbo
