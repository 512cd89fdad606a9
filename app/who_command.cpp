// grimbo who
#include "app/commands.h"

namespace grimbo::app {

void AddWhoCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("who", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo who: not built yet", 1); });
}

}  // namespace grimbo::app
