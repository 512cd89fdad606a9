// The list builder: tally, sort, then anonymise only the rows that are shown,
// so the order is the counts' order whatever AnonStr says.
#include "stats/stats_list.h"

#include <array>
#include <utility>

#include "common/data_paths.h"
#include "common/name_list.h"
#include "stats/sort_by_count.h"
#include "stats/stat_table.h"
#include "stats/stat_tally.h"
#include "stats/tally_records.h"

namespace grimbo {
namespace {

constexpr std::array<StatsListName, 3> kNames = {{
    {"victims", StatKey::kVictim, "Most hated people"},
    {"cursers", StatKey::kCurser, "Most active cursers"},
    {"curses", StatKey::kPart, "Most used curses"},
}};

}  // namespace

StatsFiles StatsFilesIn(std::string dir) {
  // An empty dir stays empty, so both paths are then relative to the working directory; "data"
  // becomes "data/", and "data/" is kept.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return {dir + std::string(kHistoryFile), dir + std::string(kAnonymousFile)};
}

StatsList BuildStatsList(const StatsFiles& files, StatKey key, StatsRows rows,
                         const std::function<std::string()>& anon_str) {
  StatTally tally;
  // The tally is still empty here, which TallyFile requires before it will split a long history
  // between threads.
  TallyFile(tally, files.history, key);
  return MakeStatsList(tally, key, rows, files.anonymous, anon_str);
}

StatsList MakeStatsList(const StatTally& tally, StatKey key, StatsRows rows,
                        const std::string& anonymous,
                        const std::function<std::string()>& anon_str) {
  StatTable table = tally.Top(rows == StatsRows::kAll ? kSortAll : kShownEntries);
  StatsList list;
  list.key = key;
  list.total = table.total;
  // The total can be above zero here: a record whose part is no body part is counted in it but
  // makes no entry.
  if (table.entries.empty()) return list;

  const std::size_t shown = table.entries.size();
  // Entries are already tallied and sorted, so two anonymous names stay two rows, both showing
  // AnonStr.
  AnonymiseShown(table, shown, ReadNameList(anonymous), anon_str());
  list.rows.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    StatEntry& entry = table.entries[i];
    // An entry implies a counted record, so the division has a total of at least 1; 2 of 3 gives
    // 66.
    list.rows.push_back({std::move(entry.name), entry.count, Percent(entry.count, table.total)});
  }
  return list;
}

std::span<const StatsListName> StatsListNames() { return kNames; }

std::optional<StatsListName> StatsListNamed(std::string_view word) {
  // The match is exact, letter case included: "Victims" finds nothing.
  for (const StatsListName& name : kNames)
    if (name.word == word) return name;
  return std::nullopt;
}

}  // namespace grimbo
