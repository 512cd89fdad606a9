// grimbo run MODULE [ARG...] --user NAME [--node N] [--time-left MIN]: one
// module for one caller on one node, as the board's host runs it. Standard
// input need not be a terminal: keys may come from a pipe, and its end is a
// hang-up.
#include <memory>
#include <optional>
#include <vector>

#include "app/board_call_setup.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/user_base.h"
#include "line/stdio_terminal.h"
#include "node/module_registry.h"
#include "node/node_host.h"

namespace grimbo {
namespace {

struct RunArgs {
  std::string module;
  std::vector<std::string> args;
  std::string user;
  std::optional<int> node;  ///< none: the lowest free node
  int time_left = 0;
  CLI::Option* time_option = nullptr;
};

}  // namespace

void AddRunCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<RunArgs>();
  CLI::App* run = app.add_subcommand("run", "run one module for one caller on one node");
  run->add_option("MODULE", args->module, "GRIMBO, GR_CHECK, GR_STATS or ENTER")->required();
  run->add_option("ARG", args->args, "the module's arguments");
  run->add_option("--user", args->user, "the caller, a user of the board")
      ->required()
      ->transform(Cp437Name());
  run->add_option("--node", args->node, "the node of the call (default: the lowest free one)")
      ->check(CLI::Range(1, 255));
  args->time_option =
      run->add_option("--time-left", args->time_left,
                      "minutes for this call (default: the user's minutes left today)")
          ->check(CLI::Range(0, 32767));
  AddScreenOptions(*run, options);
  run->callback(Reporting([&options, args] {
    const std::string dir = CheckedSystemDirectory(options);
    RequireModule(args->module);
    CallSetup setup = BoardCallSetup(dir, args->node.value_or(1), options);
    TakeCallNode(setup, args->node);
    if (args->time_option->count() > 0) setup.time_left = args->time_left;
    UserBase users(dir, false);
    std::optional<StoredUser> user = users.Find(args->user);
    if (!user) NoSuchUser(args->user);

    StdioTerminal terminal(setup.write_stall);
    NodeHost host(terminal, users, *user, setup);
    host.RunModule(args->module, args->args);
  }));
}

}  // namespace grimbo
