// grimbo user
#include "app/commands.h"

namespace grimbo::app {

void AddUserCommand(CLI::App& app, AppOptions& /*options*/) {
  app.add_subcommand("user", "not built yet")->callback([] { throw CLI::RuntimeError("grimbo user: not built yet", 1); });
}

}  // namespace grimbo::app
