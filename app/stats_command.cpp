// grimbo stats victims|cursers|curses [--all]: a statistics list as plain
// text for the sysop, built by the same list builder as the GR_STATS screen.
// Names are CP437 bytes from the history file and may hold any byte, so each
// is written as its CP437 glyph in UTF-8: a control byte such as ESC shows as
// a glyph and never reaches the terminal raw.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/board_stats_list.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "host/cp437.h"
#include "stats/stats_list.h"

namespace grimbo {
namespace {

constexpr std::size_t kNameColumns = 26;

/// The name as the screen draws it, padded with blanks to kNameColumns glyphs.
std::string ShownName(std::string_view name) {
  std::string out = Cp437ToUtf8(name);
  if (name.size() < kNameColumns) out.append(kNameColumns - name.size(), ' ');
  return out;
}

void PrintList(const StatsListName& name, const std::string& dir, bool all) {
  const StatsList list = BoardStatsList(dir, name.key, all ? StatsRows::kAll : StatsRows::kTopTen);
  if (list.rows.empty()) {
    std::cout << name.title << ": no curses yet\n";
    return;
  }
  std::cout << name.title << ": " << list.total << (list.total == 1 ? " curse\n" : " curses\n");
  std::cout << ShownName("Name") << "  Curses  Percent\n";
  char figures[64];
  for (const StatsRow& row : list.rows) {
    std::snprintf(figures, sizeof figures, "  %6lld  %6d%%\n", static_cast<long long>(row.count),
                  row.percent);
    std::cout << ShownName(row.name) << figures;
  }
}

struct StatsArgs {
  std::string list;
  bool all = false;
};

}  // namespace

void AddStatsCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<StatsArgs>();
  CLI::App* stats = app.add_subcommand(
      "stats", "print the most hated people, the most active cursers or the most used curses");
  stats->add_option("list", args->list, "victims, cursers or curses")
      ->required()
      ->check(CLI::IsMember(StatsListWords()));
  stats->add_flag("--all", args->all, "every entry, not only the top ten");
  stats->callback(Reporting([args, &options] {
    const std::string dir = ReadableSystemDirectory(options);
    if (const auto name = StatsListNamed(args->list)) PrintList(*name, dir, args->all);
  }));
}

}  // namespace grimbo
