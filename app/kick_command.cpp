// grimbo kick NODE [--reason TEXT]: ends the call on a node the way a limit
// does (the module's clean-up, the limits stored, the node freed); the
// caller reads the reason before the line closes and SYSTEM.LOG keeps it.
// The command waits a few seconds for the call to be gone.
#include <iostream>
#include <memory>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "node/call_channel.h"

namespace grimbo {
namespace {

struct KickArgs {
  int node = 0;
  std::string reason;
};

constexpr std::chrono::seconds kKickWait{5};

}  // namespace

void AddKickCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<KickArgs>();
  CLI::App* kick = app.add_subcommand("kick", "ends the call on a node");
  kick->add_option("node", args->node, "the node")->required();
  kick->add_option("--reason", args->reason,
                   "what the caller reads (default: The sysop has ended your call.)")
      ->transform(Cp437Name());
  kick->callback(Reporting([&options, args] {
    const std::string dir = ReadableSystemDirectory(options);
    RequireNode(dir, args->node);
    CallChannelClient call(dir, args->node);
    call.Ask(ChannelAsk::kKick, args->reason);
    if (!call.WaitClosed(kKickWait))
      throw CLI::RuntimeError(
          "the call on node " + std::to_string(args->node) + " has not ended yet", 1);
    std::cout << "The call on node " << args->node << " has ended.\n";
  }));
}

}  // namespace grimbo
