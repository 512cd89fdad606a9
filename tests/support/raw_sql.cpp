// Each call opens and closes the file, so nothing stays open across the
// code under test.
#include "tests/support/raw_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace grimbo::testing {

bool RawSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    return false;
  }
  const bool ran = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // The message belongs to the connection, so it is read before the close.
  EXPECT_TRUE(ran) << sqlite3_errmsg(db);
  sqlite3_close(db);
  return ran;
}

std::int64_t RawNumber(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::int64_t n = -1;
  // Later rows are never stepped to. After a failed prepare the statement is null: the step then
  // returns an error, n stays -1, and finalizing null does nothing. An SQL NULL reads as 0.
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

}  // namespace grimbo::testing
