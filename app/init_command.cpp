// grimbo init
#include "app/commands.h"

namespace grimbo::app {

void AddInitCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("init", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo init: not built yet", 1); });
}

}  // namespace grimbo::app
