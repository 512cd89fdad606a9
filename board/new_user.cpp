// The fields a new user starts with.
#include "board/new_user.h"

namespace grimbo {

// Builds the record in memory and has the user base apply today's date last, when the security
// level is already set; adding it is the caller's step.
StoredUser NewUser(UserBase& users, const BoardSettings& settings, const std::string& name,
                   const std::string& alias) {
  StoredUser user;
  user.record.name = name;
  user.record.alias = alias;
  user.record.security_level = static_cast<std::int16_t>(settings.new_user_security);
  user.record.terminal_flags = kAnsiTerminalFlag;
  users.ApplyDay(user, TodayDate());
  return user;
}

}  // namespace grimbo
