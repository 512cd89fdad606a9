// grimbo door
#include "app/commands.h"

namespace grimbo::app {

void AddDoorCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("door", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo door: not built yet", 1); });
}

}  // namespace grimbo::app
