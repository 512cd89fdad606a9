// Adding or updating the door's caller in the user base.
#include "door/door_caller.h"

#include "common/curse_record.h"

namespace grimbo {
namespace {

/// At most the 25 characters of a record's name field, no blank at the end.
std::string Cut(std::string name) {
  name.resize(std::min(name.size(), kNameField - 1));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

std::string CallerName(const DropFile& drop) {
  return Cut(drop.real_name.empty() ? drop.alias : drop.real_name);
}

StoredUser RegisterCaller(UserBase& users, const DropFile& drop) {
  const std::string name = CallerName(drop);
  const std::string alias = Cut(drop.alias);
  const auto board_says = [&](StoredUser& user) {
    if (!alias.empty()) user.record.alias = alias;
    user.record.security_level = drop.security_level;
    std::uint16_t& flags = user.record.terminal_flags;
    if (!drop.ansi)
      flags &= static_cast<std::uint16_t>(~kAnsiTerminalFlags);
    else if (!HasAnsi(user.record))
      flags |= kAnsiTerminalFlag;
  };
  if (!users.Change(name, board_says)) {
    StoredUser fresh;
    fresh.record.name = name;
    board_says(fresh);
    fresh.record.kb_downloaded_today = drop.kb_today.value_or(0);
    fresh.minutes_left = drop.minutes_left;
    fresh.last_call = TodayDate();
    // Another node may have added the caller meanwhile.
    if (!users.Add(fresh)) users.Change(name, board_says);
  }
  const std::optional<StoredUser> stored = users.Find(name);
  if (!stored) throw UserBaseError(std::string(kUserBaseFile) + ": the caller could not be stored");
  return *stored;
}

}  // namespace grimbo
