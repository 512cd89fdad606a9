// The lock-outs of USERS.DB: grimbo serve keeps each lock-out it begins here
// and reads the live ones back when it starts. One row a lock-out, written
// once as it begins: a refused connection writes nothing.
#include <sqlite3.h>

#include "board/sql_statement.h"
#include "board/user_base.h"

namespace grimbo {
namespace {

constexpr const char* kLockoutTable =
    "CREATE TABLE IF NOT EXISTS lockouts ("
    " subject TEXT NOT NULL,"
    " by_name INTEGER NOT NULL CHECK (by_name IN (0, 1)),"
    " ends INTEGER NOT NULL,"
    " PRIMARY KEY (subject, by_name)"
    ") STRICT";

void DropEndedLockouts(sqlite3* db, const std::string& path, std::int64_t now) {
  SqlStatement drop(db, path, "DELETE FROM lockouts WHERE ends <= ?1");
  drop.Bind(1, now);
  drop.Step();
}

}  // namespace

void UserBase::EnsureLockoutTable() { EnsureSchemaObject("lockouts", kLockoutTable); }

std::vector<LockoutEntry> UserBase::LiveLockouts(std::int64_t now) {
  SqlTransaction tx(db_, path_);
  DropEndedLockouts(db_, path_, now);
  std::vector<LockoutEntry> live;
  {
    SqlStatement st(db_, path_,
                    "SELECT subject, by_name, ends FROM lockouts ORDER BY ends, rowid LIMIT ?1");
    st.Bind(1, kMaxLockouts);
    while (st.Step()) live.push_back({st.Text(0), st.Int(1) != 0, st.Int(2)});
  }
  tx.Commit();
  return live;
}

void UserBase::StoreLockout(const LockoutEntry& entry, std::int64_t now) {
  SqlTransaction tx(db_, path_);
  {
    SqlStatement st(db_, path_,
                    "INSERT INTO lockouts (subject, by_name, ends) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (subject, by_name) DO UPDATE SET ends = max(ends, excluded.ends)");
    st.Bind(1, entry.subject).Bind(2, std::int64_t{entry.by_name ? 1 : 0}).Bind(3, entry.ends);
    st.Step();
  }
  DropEndedLockouts(db_, path_, now);
  {
    SqlStatement cap(db_, path_,
                     "DELETE FROM lockouts WHERE rowid IN (SELECT rowid FROM lockouts "
                     "ORDER BY ends DESC, rowid DESC LIMIT -1 OFFSET ?1)");
    cap.Bind(1, kMaxLockouts);
    cap.Step();
  }
  tx.Commit();
}

}  // namespace grimbo
