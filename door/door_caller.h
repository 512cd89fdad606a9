// RegisterCaller: the caller a drop file names, found or made as a user of
// the board in USERS.DB on every door run, so that everyone who has played,
// or logged in under GR_CHECK's logon event, can be found and cursed.
//
// One caller is one user whichever drop file the board writes: boards put
// the handle on DOOR.SYS line 10 but the real name on DOOR32.SYS line 6. So
// the caller is, in this order (letter case ignored throughout):
//   1. the user whose name is the drop file's real name;
//   2. else the user whose name or alias is the drop file's alias, or whose
//      alias is its name. Such a match by handle is taken unless the drop
//      file gives a real name beside a different handle and the user's own
//      name is known to be a different real name: a user registered with the
//      handle alone (by a DOOR.SYS that gave no real name) is taken, a user
//      whose real name a board gave, or whom the sysop or a logon made, is
//      not; the caller is then a user of their own, without that alias.
//   3. else a new user: the real name (the alias when the board gave no real
//      name) as the name, the alias as the alias.
// A record keeps 25 characters of a name. A longer name is kept whole beside
// the user, and a drop file whose name shares the first 25 characters with a
// different caller's is refused with one line (DoorCallerError), never merged.
//
// Security level and terminal are the board's of today; the alias is the
// board's when it gave one, else the one stored stays (GR_CHECK may have
// filled it in).
#pragma once

#include <stdexcept>
#include <string>

#include "board/user_base.h"
#include "door/drop_file.h"

namespace grimbo {

struct DoorCallerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The caller's stored record after finding or registering and updating it.
StoredUser RegisterCaller(UserBase& users, const DropFile& drop);

}  // namespace grimbo
