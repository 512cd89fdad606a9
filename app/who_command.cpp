// grimbo who: one line per node of the board with what its caller is doing,
// read from the node slots of ZEPHOL.ON and the activity records
// USERDOES.<node>, as the board's other programs read them.
//
// An empty slot is a free node. Each node shows one text, its slot's: a
// module writes the slot and the activity record together, and their texts
// differ only in wording (a curse is "Cursing a user" in the one and
// "Cursing user" in the other). What tells a stale slot is the node's call
// lock: a slot of a node that no live call holds (the call was killed, or
// ended without clearing it) is shown as stale. Slots are CP437, written by
// other programs too, so they are printed as UTF-8 with control bytes as
// \xHH, so that none can steer the sysop's terminal. While
// grimbo serve runs, each node's line also names its caller, the protocol
// and the address the call came from.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_settings.h"
#include "board/user_base.h"
#include "common/activity_files.h"
#include "net/callers_file.h"
#include "node/node_call_lock.h"

namespace grimbo {
namespace {

std::string NodeLine(const std::filesystem::path& dir, int node, std::string_view slot,
                     const std::map<int, NodeCaller>& callers) {
  std::string line = "node " + std::to_string(node) + ": ";
  if (const auto caller = callers.find(node); caller != callers.end()) {
    line += PrintableName(caller->second.user) + " (" + caller->second.protocol + " from " +
            caller->second.address + ")";
    if (slot.empty()) return line;
    line += ": ";
  }
  if (slot.empty()) return line + "free";
  line += PrintableName(slot);
  // A call killed in a module never cleared its slot.
  if (!NodeHoldsCall(dir.string(), node)) return line + " [stale: no call on this node]";
  return line;
}

void PrintWho(const std::string& dir) {
  const int board_nodes = ReadBoardSettings(dir).nodes;
  const NodeSlots slots = ReadNodeSlots((std::filesystem::path(dir) / kNodeSlotsFile).string());
  const std::map<int, NodeCaller> callers = ReadCallersFile(dir);
  // Every node of the board, and a slot beyond them only when it says something.
  for (int node = 1; node <= std::max(board_nodes, slots.Count()); ++node) {
    const std::string_view slot = slots.Text(node);
    if (node > board_nodes && slot.empty()) continue;
    std::cout << NodeLine(dir, node, slot, callers) << '\n';
  }
}

/// A directory with neither BOARD.INI nor USERS.DB is no board: its nodes
/// would all read as free.
void RequireBoard(const std::string& dir) {
  const std::filesystem::path base(dir);
  std::error_code ec;
  if (!std::filesystem::exists(base / kBoardSettingsFile, ec) &&
      !std::filesystem::exists(base / kUserBaseFile, ec))
    throw CLI::RuntimeError(
        dir + " is no board: it has no BOARD.INI and no USERS.DB (grimbo init makes them)", 1);
}

}  // namespace

void AddWhoCommand(CLI::App& app, AppOptions& options) {
  app.add_subcommand("who", "what each node's caller is doing, from ZEPHOL.ON and USERDOES.<node>")
      ->callback(Reporting([&options] {
        const std::string dir = ReadableSystemDirectory(options);
        RequireBoard(dir);
        PrintWho(dir);
      }));
}

}  // namespace grimbo
