// InitBoard: makes a system directory ready for calls. It writes a commented
// GRIMBO.INI with every key, empty GRIMBO.WHT and GRIMBO.ANO, the host's
// BOARD.INI and USERS.DB with a security-limits table (and, when asked, a
// few demo users to curse: a board to try out, never one to serve as it is). A file that is already
// there is never overwritten: each file is created exclusively, so a sysop's edits survive a second
// init.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace grimbo {

/// A system directory that cannot serve: one line for the sysop.
struct BoardError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct InitReport {
  std::vector<std::string> created;  ///< file names made by this init
  std::vector<std::string> kept;     ///< file names that were already there
};

/// Makes dir (and its parents) when missing and every file that is missing.
/// nodes (1-255) goes into a new BOARD.INI; a new USERS.DB gets the demo
/// users with demo_users. Throws BoardError, or UserBaseError for a USERS.DB
/// that is there but not usable.
InitReport InitBoard(const std::string& dir, int nodes, bool demo_users = false);

/// Throws BoardError unless dir is a directory (that this process may write
/// in, unless writable is false).
void RequireSystemDirectory(const std::string& dir, bool writable = true);

}  // namespace grimbo
