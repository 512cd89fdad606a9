// The SQLite pieces of the user base: a statement and a transaction keep the
// path their errors name, also when the text they were given is gone.
#include "board/sql_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "board/user_base.h"

namespace grimbo {
namespace {

// Long enough to live on the heap, so a kept reference would read freed bytes.
std::string LongPath() { return std::string(80, 'd') + "/USERS.DB"; }

template <typename Step>
std::string ErrorOf(Step step) {
  try {
    step();
  } catch (const UserBaseError& e) {
    return e.what();
  }
  return "no error";
}

TEST(SqlStatementTest, ErrorsNameThePathAfterTheTextGivenIsGone) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  {
    auto st = std::make_unique<SqlStatement>(db, LongPath(), "SELECT ?1");
    EXPECT_TRUE(ErrorOf([&] { st->Bind(2, "x"); }).starts_with(LongPath()));
  }
  {
    auto tx = std::make_unique<SqlTransaction>(db, LongPath());
    SqlExec(db, "", "COMMIT");  // committed behind its back: its own commit fails
    EXPECT_TRUE(ErrorOf([&] { tx->Commit(); }).starts_with(LongPath()));
  }
  sqlite3_close(db);
}

}  // namespace
}  // namespace grimbo
