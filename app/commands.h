// The sub-commands of grimbo, one file each. Each adds itself to the CLI11
// app; the common options live in AppOptions.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace grimbo {

struct AppOptions {
  std::string sysdir;   ///< --sysdir, else $GRIMBO_SYSDIR, else XDG data dir
  std::string charset;  ///< --charset utf8|cp437; empty: from the locale
  bool ice = false;     ///< --ice
};

/// The system directory the options name, resolved as the command line says.
std::string SystemDirectory(const AppOptions& options);

/// Adds --charset and --ice, the options of the commands that draw screens.
void AddScreenOptions(CLI::App& command, AppOptions& options);

void AddInitCommand(CLI::App& app, AppOptions& options);
void AddPlayCommand(CLI::App& app, AppOptions& options);
void AddRunCommand(CLI::App& app, AppOptions& options);
void AddUserCommand(CLI::App& app, AppOptions& options);
/// grimbo user delete, a sub-command of user kept in a file of its own.
void AddUserDeleteCommand(CLI::App& user, AppOptions& options);
void AddLimitsCommand(CLI::App& app, AppOptions& options);
void AddDoorCommand(CLI::App& app, AppOptions& options);
void AddWhoCommand(CLI::App& app, AppOptions& options);
void AddStatsCommand(CLI::App& app, AppOptions& options);
void AddBulletinCommand(CLI::App& app, AppOptions& options);
void AddServeCommand(CLI::App& app, AppOptions& options);
void AddSpyCommand(CLI::App& app, AppOptions& options);
void AddSayCommand(CLI::App& app, AppOptions& options);
void AddKickCommand(CLI::App& app, AppOptions& options);
void AddBanCommand(CLI::App& app, AppOptions& options);
void AddVersionCommand(CLI::App& app);

}  // namespace grimbo
