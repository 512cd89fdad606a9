// grimbo: the node host's command line.
#include <cstdlib>
#include <iostream>

#include "app/commands.h"
#include "app/sysop_support.h"

namespace grimbo {

// The first source that is set wins, and an empty option, GRIMBO_SYSDIR or XDG_DATA_HOME counts as
// not set. With only HOME=/home/sysop the result is /home/sysop/.local/share/grimbo; without HOME
// the path starts at the current directory. Nothing here checks that the directory exists.
std::string SystemDirectory(const AppOptions& options) {
  if (!options.sysdir.empty()) return options.sysdir;
  if (const char* env = std::getenv("GRIMBO_SYSDIR"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/grimbo";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/grimbo";
}

void AddScreenOptions(CLI::App& command, AppOptions& options) {
  command.add_option("--charset", options.charset, "utf8 or cp437 (default: from the locale)")
      ->check(CLI::IsMember({"utf8", "cp437"}));
  command.add_flag("--ice", options.ice, "bit 7 of a colour as bright background, not blink");
}

/// The first word of the command line that is no option, when it names no
/// command (a typo such as "serv"); empty otherwise.
std::string UnknownCommand(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The next word is the option's value, not a command: in "--sysdir board serv" the word to
    // judge is serv. The form --sysdir=board is one word and falls under the dash test below.
    if (arg == "--sysdir") {
      ++i;
      continue;
    }
    if (arg.starts_with("-")) continue;
    // Called with a filter, CLI11 returns the registered commands; without one it returns those
    // parsed, and a typo is not among them.
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
      if (command->get_name() == arg) return {};
    return arg;
  }
  return {};
}

}  // namespace grimbo

int main(int argc, char** argv) {
  using namespace grimbo;
  CLI::App app{"grimbo: curse your fellow callers with pins in a doll"};
  app.require_subcommand(1);
  // The callbacks keep references to this object, so it has to live until parse returns.
  AppOptions options;
  app.add_option("--sysdir", options.sysdir, "system directory of the board");
  AddInitCommand(app, options);
  AddPlayCommand(app, options);
  AddRunCommand(app, options);
  AddUserCommand(app, options);
  AddLimitsCommand(app, options);
  AddDoorCommand(app, options);
  AddWhoCommand(app, options);
  AddStatsCommand(app, options);
  AddBulletinCommand(app, options);
  AddServeCommand(app, options);
  AddSpyCommand(app, options);
  AddSayCommand(app, options);
  AddKickCommand(app, options);
  AddBanCommand(app, options);
  AddVersionCommand(app);
  try {
    // Parsing also runs the chosen command's callback. CLI::RuntimeError is a ParseError, so a
    // command's own failure lands in the same catch as a bad command line.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help arrives as an exception with status 0; app.exit prints the text.
    if (e.get_exit_code() == 0) return app.exit(e);
    if (const std::string unknown = UnknownCommand(app, argc, argv); !unknown.empty()) {
      std::cerr << "grimbo: unknown command \"" << Printable(unknown)
                << "\" (grimbo --help lists the commands)\n";
      return 1;
    }
    std::cerr << "grimbo: " << Printable(e.what()) << "\n";  // may quote an argument
    // The command's own status passes through, such as the 2 of grimbo door when the caller hung
    // up.
    return e.get_exit_code() ? e.get_exit_code() : 1;
  }
  return 0;
}
