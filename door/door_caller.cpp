// Finding the door's caller in the user base, by name, then by handle, and
// adding or updating the user.
#include "door/door_caller.h"

#include <algorithm>
#include <optional>

#include "common/curse_record.h"

namespace grimbo {
namespace {

/// At most the 25 characters of a record's name field, no blank at the end.
std::string Cut(std::string name) {
  name.resize(std::min(name.size(), kNameField - 1));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool Same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

class CallerSearch {
 public:
  CallerSearch(UserBase& users, const DropFile& drop)
      : users_(users),
        given_(drop.real_name.empty() ? drop.alias : drop.real_name),
        alias_(drop.alias),
        real_name_(!drop.real_name.empty() && !drop.alias.empty() &&
                   !Same(drop.real_name, drop.alias)) {}

  /// The name to store and the note beside it.
  std::string Name() const { return Cut(given_); }
  DoorName Note() const { return {given_, real_name_}; }

  std::optional<StoredUser> Find() {
    if (auto user = users_.Find(Name())) return Checked(*user, given_);
    if (!alias_.empty())
      if (auto user = users_.Find(Cut(alias_)); user && Takes(*user)) return Checked(*user, alias_);
    for (const std::string* handle : {&alias_, &given_})
      if (auto user = users_.FindByAlias(Cut(*handle)); user && Takes(*user)) return user;
    return std::nullopt;
  }

 private:
  /// A match by handle: not a user whose own real name differs from ours.
  bool Takes(const StoredUser& user) {
    if (!real_name_) return true;
    const std::optional<DoorName> note = users_.FindDoorName(user.record.name);
    return note && !note->real_name;
  }

  /// A match by the first 25 characters of text must be the same caller.
  const StoredUser& Checked(const StoredUser& user, const std::string& text) {
    const std::optional<DoorName> note = users_.FindDoorName(user.record.name);
    if (note && !Same(note->given, text) &&
        (note->given.size() > kNameField - 1 || text.size() > kNameField - 1))
      throw DoorCallerError(
          "the caller \"" + text + "\" shares the first " + std::to_string(kNameField - 1) +
          " characters of the name with the user \"" + note->given +
          "\"; Grimbo keeps 25 characters of a name, so it cannot tell them apart");
    return user;
  }

  UserBase& users_;
  std::string given_;
  std::string alias_;
  bool real_name_;
};

}  // namespace

StoredUser RegisterCaller(UserBase& users, const DropFile& drop) {
  CallerSearch search(users, drop);
  std::string alias = Cut(drop.alias);
  const auto board_says = [&](StoredUser& user) {
    if (!alias.empty()) user.record.alias = alias;
    user.record.security_level = drop.security_level;
    std::uint16_t& flags = user.record.terminal_flags;
    if (!drop.ansi)
      flags &= static_cast<std::uint16_t>(~kAnsiTerminalFlags);
    else if (!HasAnsi(user.record))
      flags |= kAnsiTerminalFlag;
  };
  std::optional<StoredUser> found = search.Find();
  std::string name = found ? found->record.name : search.Name();
  // An alias that is another user's name or alias (a match step 2 refused)
  // is not ours to take: the caller goes without.
  const auto others = [&](const std::optional<StoredUser>& user) {
    return user && !Same(user->record.name, name);
  };
  if (!alias.empty() && (others(users.Find(alias)) || others(users.FindByAlias(alias))))
    alias.clear();
  if (!found) {
    StoredUser fresh;
    fresh.record.name = name;
    fresh.record.kb_downloaded_today = drop.kb_today.value_or(0);
    fresh.minutes_left =
        static_cast<std::int32_t>(std::min<std::int64_t>(drop.minutes_left, INT32_MAX));
    fresh.last_call = TodayDate();
    board_says(fresh);
    // Not added: another node added the caller meanwhile; updated below.
    if (users.Add(fresh)) users.StoreDoorName(name, search.Note());
  }
  users.Change(name, board_says);
  if (!users.FindDoorName(name)) users.StoreDoorName(name, search.Note());
  const std::optional<StoredUser> stored = users.Find(name);
  if (!stored) throw UserBaseError(std::string(kUserBaseFile) + ": the caller could not be stored");
  return *stored;
}

}  // namespace grimbo
