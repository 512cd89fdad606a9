// grimbo stats
#include "app/commands.h"

namespace grimbo::app {

void AddStatsCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("stats", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo stats: not built yet", 1); });
}

}  // namespace grimbo::app
