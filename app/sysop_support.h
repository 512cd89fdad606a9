// What the sysop's commands (init, user, limits) share: the checked system
// directory, the turning of a failure into the one error line of grimbo, and
// names printed so that no byte of a name can steer the sysop's terminal,
// and names typed as UTF-8 arguments turned into the board's CP437.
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

/// A CLI error unless the board in dir has node.
void RequireNode(const std::string& dir, int node);

/// text with C0, DEL and C1 control bytes shown as \xHH (SysopText).
std::string Printable(std::string_view text);
/// A CP437 text of the board (a name, a node slot) as UTF-8, with C0 and
/// DEL shown as \xHH (SysopCp437).
std::string PrintableName(std::string_view cp437);

/// Throws the one line a command says for a name the board has no user of.
[[noreturn]] void NoSuchUser(std::string_view name);

/// Turns a name typed in the sysop's UTF-8 into the board's CP437; refuses
/// one with a character CP437 lacks, naming it.
CLI::Validator Cp437Name();

/// Refuses a name or alias that a record of the board cannot hold: longer than
/// 25 characters, or (for a name) empty or only blanks.
void CheckName(std::string_view text, const char* what, bool may_be_empty);

}  // namespace grimbo
