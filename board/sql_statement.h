// The few SQLite pieces the user base is built from: a prepared statement, a
// write transaction and the one place where an SQLite failure becomes a
// UserBaseError, so every failure of USERS.DB reads the same way. Each keeps
// its own copy of the path its errors name, so none outlives what it was
// given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace grimbo {

/// Throws the UserBaseError for result code rc of db on the file at path.
[[noreturn]] void ThrowSqlError(sqlite3* db, const std::string& path, int rc);

/// Runs fixed SQL text (never outside input); throws UserBaseError.
void SqlExec(sqlite3* db, const std::string& path, const char* sql);

/// A prepared statement; values are bound, never spliced into the text.
class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const std::string& path, const char* sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  SqlStatement& Bind(int index, std::string_view text);
  SqlStatement& Bind(int index, std::int64_t number);
  /// True when a row is there to read, false when the statement is done.
  bool Step();
  /// Steps once and gives SQLite's result code as it is, for the caller to judge.
  int StepCode();
  std::int64_t Int(int column);
  /// The column's bytes as stored; a name may hold any byte.
  std::string Text(int column);
  /// Text's bytes in place, valid until the next Step or Reset.
  std::string_view TextView(int column);
  /// Ready to run again with new values; the compiled statement is kept.
  void Reset();

 private:
  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* stmt_ = nullptr;
};

/// BEGIN IMMEDIATE: takes the write lock at once (waiting out the busy
/// timeout), so a read-then-write never meets another node's commit halfway.
/// Rolled back unless committed.
class SqlTransaction {
 public:
  SqlTransaction(sqlite3* db, const std::string& path);
  ~SqlTransaction();
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;
  void Commit();

 private:
  sqlite3* db_;
  std::string path_;
  bool open_ = true;
};

}  // namespace grimbo
