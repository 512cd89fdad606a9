// What the sysop's commands (init, user, limits) share: the checked system
// directory, the turning of a failure into the one error line of grimbo, and
// names printed so that no byte of a name can steer the sysop's terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/commands.h"

namespace grimbo {

/// The system directory of the options; a CLI error unless it is a writable directory.
std::string CheckedSystemDirectory(const AppOptions& options);
/// The same for a command that only reads: the directory need not be writable.
std::string ReadableSystemDirectory(const AppOptions& options);

/// A sub-command callback that runs work and turns any failure of the board
/// (user base, settings, files) into grimbo's one error line and exit status 1.
std::function<void()> Reporting(std::function<void()> work);

/// text with C0, DEL and C1 control bytes shown as \xHH (SysopText).
std::string Printable(std::string_view text);

/// Refuses a name or alias that a record of the board cannot hold: longer than
/// 25 characters, or (for a name) empty or only blanks.
void CheckName(std::string_view text, const char* what, bool may_be_empty);

}  // namespace grimbo
