// NewUser: a caller new to the board, as every way in registers one (a
// local call, a network sign-up, a caller a far board vouches for over
// RLogin): the security of BOARD.INI's NewUserSecurity, an ANSI terminal,
// and today's limits.
#pragma once

#include <string>

#include "board/board_settings.h"
#include "board/user_base.h"

namespace grimbo {

/// The record to add; nothing is stored yet.
StoredUser NewUser(UserBase& users, const BoardSettings& settings, const std::string& name,
                   const std::string& alias = {});

}  // namespace grimbo
