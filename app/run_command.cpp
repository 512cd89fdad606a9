// grimbo run
#include "app/commands.h"

namespace grimbo::app {

void AddRunCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("run", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo run: not built yet", 1); });
}

}  // namespace grimbo::app
