// grimbo who: one line per node of the board with what its caller is doing,
// read from the node slots of ZEPHOL.ON and the activity records
// USERDOES.<node>, as the board's other programs read them.
//
// An empty slot is a free node. A slot whose activity record is missing or
// says something else is shown with the record beside it: after the host
// ended a module early the slot keeps its last text, and the sysop should see
// that it may be stale. Slots are written by other programs too, so their
// bytes are printed so that none can steer the sysop's terminal.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_settings.h"

namespace grimbo::app {
namespace {

constexpr std::size_t kSlotSize = 31;
constexpr std::size_t kRecordSize = 22;

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A zero-padded field up to its first zero byte.
std::string_view FieldText(std::string_view field) { return field.substr(0, field.find('\0')); }

std::string NodeLine(const std::filesystem::path& dir, int node, std::string_view slot) {
  std::string line = "node " + std::to_string(node) + ": ";
  if (slot.empty()) return line + "free";
  line += Printable(slot);
  const auto record = ReadWhole(dir / ("USERDOES." + std::to_string(node)));
  if (!record) return line + " [no activity record]";
  const std::string_view said = FieldText(std::string_view(*record).substr(0, kRecordSize));
  if (said != slot.substr(0, kRecordSize)) line += " [" + Printable(said) + "]";
  return line;
}

void PrintWho(const std::string& dir) {
  const int board_nodes = ReadBoardSettings(dir).nodes;
  const std::string slots = ReadWhole(std::filesystem::path(dir) / "ZEPHOL.ON").value_or("");
  const int file_nodes = static_cast<int>((slots.size() + kSlotSize - 1) / kSlotSize);
  // Every node of the board, and a slot beyond them only when it says something.
  for (int node = 1; node <= std::max(board_nodes, file_nodes); ++node) {
    const std::size_t at = static_cast<std::size_t>(node - 1) * kSlotSize;
    const std::string_view slot =
        at < slots.size() ? FieldText(std::string_view(slots).substr(at, kSlotSize)) : "";
    if (node > board_nodes && slot.empty()) continue;
    std::cout << NodeLine(dir, node, slot) << '\n';
  }
}

}  // namespace

void AddWhoCommand(CLI::App& app, AppOptions& options) {
  app.add_subcommand("who", "what each node's caller is doing, from ZEPHOL.ON and USERDOES.<node>")
      ->callback(Reporting([&options] { PrintWho(CheckedSystemDirectory(options)); }));
}

}  // namespace grimbo::app
