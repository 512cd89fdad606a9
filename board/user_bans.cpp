// The ban list of USERS.DB: the networks grimbo serve refuses at accept. It
// is a table of its own, made on the first open of a user base that lacks
// it, so a base of an older build takes it on when a newer one opens it.
#include <sqlite3.h>

#include "board/sql_statement.h"
#include "board/user_base.h"

namespace grimbo {

void UserBase::CreateBanTable() {
  SqlExec(db_, path_,
          "CREATE TABLE IF NOT EXISTS bans ("
          " prefix TEXT PRIMARY KEY,"
          " reason TEXT NOT NULL DEFAULT '',"
          " added TEXT NOT NULL DEFAULT ''"
          ") STRICT");
}

std::vector<BanEntry> UserBase::Bans() {
  std::vector<BanEntry> bans;
  {
    // A read-only open of a base no newer build has opened yet.
    SqlStatement st(db_, path_, "SELECT count(*) FROM sqlite_schema WHERE name = 'bans'");
    st.Step();
    if (st.Int(0) == 0) return bans;
  }
  SqlStatement st(db_, path_, "SELECT prefix, reason, added FROM bans ORDER BY rowid");
  while (st.Step()) bans.push_back({st.Text(0), st.Text(1), st.Text(2)});
  return bans;
}

bool UserBase::AddBan(const BanEntry& ban) {
  SqlTransaction tx(db_, path_);
  bool added = false;
  {
    SqlStatement st(db_, path_,
                    "INSERT INTO bans (prefix, reason, added) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (prefix) DO NOTHING");
    st.Bind(1, ban.prefix).Bind(2, ban.reason).Bind(3, ban.added);
    st.Step();
    added = sqlite3_changes(db_) > 0;
  }
  if (!added) {
    SqlStatement st(db_, path_, "UPDATE bans SET reason = ?2 WHERE prefix = ?1");
    st.Bind(1, ban.prefix).Bind(2, ban.reason);
    st.Step();
  }
  tx.Commit();
  return added;
}

bool UserBase::RemoveBan(const std::string& prefix) {
  SqlStatement st(db_, path_, "DELETE FROM bans WHERE prefix = ?1");
  st.Bind(1, prefix);
  st.Step();
  return sqlite3_changes(db_) > 0;
}

}  // namespace grimbo
