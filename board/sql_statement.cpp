// SQLite statements and transactions of the user base, and its error lines.
#include "board/sql_statement.h"

#include <sqlite3.h>

#include <cstring>

#include "board/user_base.h"

namespace grimbo {

// Turns SQLite result codes into exceptions and ties statements and transactions to the lifetime
// of objects. A statement is prepared once, bound, stepped until Step gives false and Reset before
// another run; a transaction starts in its constructor and ends in Commit or the destructor.
// ThrowSqlError reads the connection's latest message, so it must come before another call on that
// connection replaces it.
void ThrowSqlError(sqlite3* db, const std::string& path, int rc) {
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // The low byte is the primary code, so extended codes fall into the same cases: 517
  // (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY.
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw UserBaseError(path + " is corrupt or not a Grimbo user base (" + detail + ")");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw UserBaseBusy(path + " stayed locked by another node (" + detail + ")");
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
      // "disk I/O error" alone does not tell a full disk from a failing one.
      if (const int error = db ? sqlite3_system_errno(db) : 0; error != 0)
        detail += std::string(" (") + std::strerror(error) + ")";
      [[fallthrough]];
    default: throw UserBaseError(path + ": " + detail);
  }
}

void SqlExec(sqlite3* db, const std::string& path, const char* sql) {
  if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
    ThrowSqlError(db, path, rc);
}

SqlStatement::SqlStatement(sqlite3* db, const std::string& path, const char* sql)
    : db_(db), path_(path) {
  // When this throws, the destructor does not run; SQLite leaves stmt_ null on a failed prepare,
  // so nothing is left to finalize.
  if (const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); rc != SQLITE_OK)
    ThrowSqlError(db_, path_, rc);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

SqlStatement& SqlStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite keeps its own copy; the bytes go in unchanged.
  const int rc =
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) ThrowSqlError(db_, path_, rc);
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, std::int64_t number) {
  if (const int rc = sqlite3_bind_int64(stmt_, index, number); rc != SQLITE_OK)
    ThrowSqlError(db_, path_, rc);
  return *this;
}

int SqlStatement::StepCode() { return sqlite3_step(stmt_); }

bool SqlStatement::Step() {
  const int rc = StepCode();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  ThrowSqlError(db_, path_, rc);
}

std::int64_t SqlStatement::Int(int column) { return sqlite3_column_int64(stmt_, column); }

std::string SqlStatement::Text(int column) { return std::string(TextView(column)); }

std::string_view SqlStatement::TextView(int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for NULL and for a zero-length blob; both become an empty view.
  return bytes ? std::string_view(bytes, static_cast<std::size_t>(size)) : std::string_view();
}

void SqlStatement::Reset() {
  // The result is the last step's, already thrown by Step.
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values; clearing them makes a parameter not bound again NULL
  // instead of the last run's value.
  sqlite3_clear_bindings(stmt_);
}

SqlTransaction::SqlTransaction(sqlite3* db, const std::string& path) : db_(db), path_(path) {
  SqlExec(db_, path_, "BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction() {
  // The result is ignored because a destructor may run while another exception unwinds.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlTransaction::Commit() {
  SqlExec(db_, path_, "COMMIT");
  // Reached only when COMMIT succeeded; if it throws, open_ stays true and the destructor rolls
  // back.
  open_ = false;
}

}  // namespace grimbo
