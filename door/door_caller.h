// RegisterCaller: the caller a drop file names, made a user of the board in
// USERS.DB on every door run, so that everyone who has played, or logged in
// under GR_CHECK's logon event, can be found and cursed.
//
// The real name is the user's name (the alias when the board gave no real
// name), cut to the 25 characters a curse record holds. Security level and
// terminal are the board's of today; the alias is the board's when it gave
// one, else the one stored stays (GR_CHECK may have filled it in).
#pragma once

#include <string>

#include "door/drop_file.h"
#include "board/user_base.h"

namespace grimbo {

/// The caller's stored record after registering or updating it.
StoredUser RegisterCaller(UserBase& users, const DropFile& drop);

/// The user name a drop file stands for.
std::string CallerName(const DropFile& drop);

}  // namespace grimbo
