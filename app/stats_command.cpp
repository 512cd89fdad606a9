// grimbo stats victims|cursers|curses [--all]: a statistics list as plain
// text for the sysop, tallied, sorted and anonymised by the same code as the
// GR_STATS screen. Names are CP437 bytes from the history file and may hold
// any byte, so each is written as its CP437 glyph in UTF-8: a control byte
// such as ESC shows as a glyph and never reaches the terminal raw.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "common/data_paths.h"
#include "common/name_list.h"
#include "host/cp437.h"
#include "board/ini_lookup.h"
#include "stats/sort_by_count.h"
#include "stats/stat_table.h"
#include "stats/tally_records.h"

namespace grimbo::app {
namespace {

struct ListChoice {
  std::string_view word;
  StatKey key;
  std::string_view title;
};

constexpr ListChoice kLists[] = {
    {"victims", StatKey::kVictim, "Most hated people"},
    {"cursers", StatKey::kCurser, "Most active cursers"},
    {"curses", StatKey::kPart, "Most used curses"},
};

constexpr std::size_t kNameColumns = 26;

/// The name as the screen draws it, padded with blanks to kNameColumns glyphs.
std::string ShownName(std::string_view name) {
  std::string out = Cp437ToUtf8(name);
  if (name.size() < kNameColumns) out.append(kNameColumns - name.size(), ' ');
  return out;
}

std::string InDirectory(std::string dir, std::string_view file) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + std::string(file);
}

void PrintList(const ListChoice& list, const std::string& dir, bool all) {
  StatTable table = TallyRecords(InDirectory(dir, kHistoryFile), list.key);
  if (table.entries.empty()) {
    std::cout << list.title << ": no curses yet\n";
    return;
  }
  std::string anon_str;
  ReadIniValue(InDirectory(dir, kIniFile), "AnonStr", anon_str, 25);
  const std::size_t shown = ShownCount(table, all);
  SortByCount(table);
  AnonymiseShown(table, shown, ReadNameList(InDirectory(dir, kAnonymousFile)), anon_str);

  std::cout << list.title << ": " << table.total << " curses\n";
  std::cout << ShownName("Name") << "  Curses  Percent\n";
  char figures[64];
  for (std::size_t i = 0; i < shown; ++i) {
    const StatEntry& entry = table.entries[i];
    std::snprintf(figures, sizeof figures, "  %6lld  %6d%%\n", static_cast<long long>(entry.count),
                  Percent(entry.count, table.total));
    std::cout << ShownName(entry.name) << figures;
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
      ->check(CLI::IsMember({"victims", "cursers", "curses"}));
  stats->add_flag("--all", args->all, "every entry, not only the top ten");
  stats->callback([args, &options] {
    const std::string dir = SystemDirectory(options);
    if (!std::filesystem::is_directory(dir))
      throw CLI::RuntimeError("stats: no system directory at " + dir, 1);
    for (const ListChoice& list : kLists)
      if (list.word == args->list) PrintList(list, dir, args->all);
  });
}

}  // namespace grimbo::app
