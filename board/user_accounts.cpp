// The accounts table of USERS.DB: what a caller from the network logs on
// with. It is keyed by the user's id, so a renamed user keeps the account,
// and made on the first open of a user base that has none yet.
#include <sqlite3.h>

#include <string_view>

#include "board/sql_statement.h"
#include "board/user_base.h"

namespace grimbo {

// Stores one row per user with a password hash and a newline-separated list of SSH keys. Callers
// name users, and each query finds the id through the users table. A row appears with the first
// password or key, and a later write of one column leaves the other alone. Changes run inside a
// SqlTransaction, which rolls back on an early return or exception.
void UserBase::CreateAccountTable() {
  SqlExec(db_, path_,
          "CREATE TABLE IF NOT EXISTS accounts ("
          " user_id INTEGER PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,"
          " password_hash TEXT NOT NULL DEFAULT '',"
          " ssh_keys TEXT NOT NULL DEFAULT ''"
          ") STRICT");
}

// Empty both for an unknown name and for a user without a password, so the two cannot be told
// apart here.
std::string UserBase::PasswordHash(const std::string& name) {
  SqlStatement st(db_, path_,
                  "SELECT a.password_hash FROM accounts a JOIN users u ON u.id = a.user_id "
                  "WHERE u.name = ?1");
  st.Bind(1, name);
  return st.Step() ? st.Text(0) : std::string();
}

bool UserBase::SetPasswordHash(const std::string& name, const std::string& hash) {
  SqlTransaction tx(db_, path_);
  const bool found = StorePasswordHash(name, hash);
  tx.Commit();
  return found;
}

// Opens no transaction itself, because SQLite refuses a BEGIN inside another; SetPasswordHash and
// AddWithPassword each hold one around it.
bool UserBase::StorePasswordHash(const std::string& name, const std::string& hash) {
  SqlStatement st(db_, path_,
                  "INSERT INTO accounts (user_id, password_hash) SELECT id, ?2 FROM users "
                  "WHERE name = ?1 ON CONFLICT (user_id) DO UPDATE SET "
                  "password_hash = excluded.password_hash");
  st.Bind(1, name).Bind(2, hash);
  st.Step();
  // An unknown name selects no row, so nothing is inserted and the count is 0; an insert or an
  // update counts 1.
  return sqlite3_changes(db_) > 0;
}

bool UserBase::AddWithPassword(const StoredUser& user, const std::string& hash) {
  // One transaction: a user is never there without the password given.
  SqlTransaction tx(db_, path_);
  // Returning here leaves the transaction uncommitted, so its destructor rolls it back.
  if (!Insert(user)) return false;
  StorePasswordHash(user.record.name, hash);
  tx.Commit();
  return true;
}

std::vector<std::string> UserBase::SshKeys(const std::string& name) {
  SqlStatement st(db_, path_,
                  "SELECT a.ssh_keys FROM accounts a JOIN users u ON u.id = a.user_id "
                  "WHERE u.name = ?1");
  st.Bind(1, name);
  std::vector<std::string> keys;
  if (!st.Step()) return keys;
  const std::string text = st.Text(0);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Empty lines are skipped and do not count towards the numbers RemoveSshKey takes.
    if (std::string_view line = rest.substr(0, end); !line.empty()) keys.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return keys;
}

bool UserBase::AddSshKey(const std::string& name, const std::string& key_line) {
  SqlTransaction tx(db_, path_);
  // With "A" stored, adding "B" gives "A\nB"; the CASE keeps a first key from getting a leading
  // newline.
  SqlStatement st(db_, path_,
                  "INSERT INTO accounts (user_id, ssh_keys) SELECT id, ?2 FROM users "
                  "WHERE name = ?1 ON CONFLICT (user_id) DO UPDATE SET ssh_keys = "
                  "CASE WHEN ssh_keys = '' THEN excluded.ssh_keys "
                  "ELSE ssh_keys || char(10) || excluded.ssh_keys END");
  st.Bind(1, name).Bind(2, key_line);
  st.Step();
  const bool found = sqlite3_changes(db_) > 0;
  tx.Commit();
  return found;
}

bool UserBase::RemoveSshKey(const std::string& name, std::size_t n) {
  SqlTransaction tx(db_, path_);
  // Read under the write lock, so no other node can change the list between this read and the
  // update.
  std::vector<std::string> keys = SshKeys(name);
  if (n < 1 || n > keys.size()) return false;
  // n counts from 1: removing 2 from A, B, C erases index 1 and writes back "A\nC".
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(n - 1));
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "" : "\n") + key;
  SqlStatement st(db_, path_,
                  "UPDATE accounts SET ssh_keys = ?2 WHERE user_id = "
                  "(SELECT id FROM users WHERE name = ?1)");
  st.Bind(1, name).Bind(2, text);
  st.Step();
  tx.Commit();
  return true;
}

}  // namespace grimbo
