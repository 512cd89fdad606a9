// grimbo --version and grimbo version: "grimbo X.Y.Z", the version the build
// was given (from the git tag or commit), so a sysop can tell which build runs.
#include <iostream>
#include <string>

#include "app/commands.h"

namespace grimbo {
namespace {

const std::string kVersionLine = std::string("grimbo ") + GRIMBO_VERSION;

}  // namespace

void AddVersionCommand(CLI::App& app) {
  app.set_version_flag("--version", kVersionLine, "print the version and exit");
  app.add_subcommand("version", "print the version")->callback([] {
    std::cout << kVersionLine << "\n";
  });
}

}  // namespace grimbo
