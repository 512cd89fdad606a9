// The caller's record.
#include "tests/support/board_caller.h"

#include "board/user_base.h"

namespace grimbo::testing {

// Stores the finished user record first and the password hash second, since SetPasswordHash finds
// the user by the name that Add stored.
void AddCaller(UserBase& users, const std::string& name, const std::string& password_hash) {
  StoredUser user;
  user.record.name = name;
  user.record.security_level = 100;
  user.record.terminal_flags = kAnsiTerminalFlag;
  users.ApplyDay(user, TodayDate());
  users.Add(user);
  users.SetPasswordHash(name, password_hash);
}

}  // namespace grimbo::testing
