// grimbo init [--nodes N] [--demo]: makes the system directory ready for
// calls and says which files it made and which it found already there. The
// demo users come only with --demo: a board for the network opens no
// accounts nobody asked for.
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_init.h"
#include "board/board_settings.h"

namespace grimbo {
namespace {

struct InitArgs {
  int nodes = BoardSettings{}.nodes;
  CLI::Option* nodes_option = nullptr;
  bool demo = false;
};

}  // namespace

void AddInitCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<InitArgs>();
  CLI::App* init = app.add_subcommand(
      "init", "create the system directory: GRIMBO.INI, name lists, BOARD.INI, USERS.DB");
  args->nodes_option = init->add_option("--nodes", args->nodes, "number of nodes of the board")
                           ->check(CLI::Range(1, 255));
  init->add_flag("--demo", args->demo, "a new USERS.DB gets a few demo users to curse");
  init->callback(Reporting([&options, args] {
    const std::string dir = SystemDirectory(options);
    const InitReport report = InitBoard(dir, args->nodes, args->demo);
    const std::filesystem::path base(dir);
    for (const std::string& file : report.created)
      std::cout << "created " << (base / file).string() << "\n";
    for (const std::string& file : report.kept)
      std::cout << "kept " << (base / file).string() << " (already there)\n";
    if (const std::string unknown = UnknownSettingsText(dir); !unknown.empty())
      std::cerr << "grimbo: " << unknown << "\n";
    // A kept BOARD.INI is not rewritten, so a new --nodes needs the sysop's hand.
    const int board_nodes = ReadBoardSettings(dir).nodes;
    if (args->nodes_option->count() > 0 && board_nodes != args->nodes)
      std::cerr << "grimbo: BOARD.INI keeps Nodes=" << board_nodes
                << "; edit it to change the number of nodes\n";
  }));
}

}  // namespace grimbo
