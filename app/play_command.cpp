// grimbo play
#include "app/commands.h"

namespace grimbo::app {

void AddPlayCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("play", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo play: not built yet", 1); });
}

}  // namespace grimbo::app
