// grimbo limits
#include "app/commands.h"

namespace grimbo::app {

void AddLimitsCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("limits", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo limits: not built yet", 1); });
}

}  // namespace grimbo::app
