// The tally as the lists first counted: each record compared with every
// entry from the first, ASCII case ignored. Slow and plainly right, it is
// what the fast tallies are held to.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/curse_record.h"
#include "common/name_list.h"
#include "stats/stat_table.h"

namespace grimbo::testing {

/// The victims of records, entry by entry in first-appearance order.
inline std::vector<StatEntry> PlainVictimTally(const std::vector<CurseRecord>& records) {
  std::vector<StatEntry> entries;
  for (const CurseRecord& record : records) {
    const std::string_view key = FieldText(record.victim);
    auto at = std::find_if(entries.begin(), entries.end(),
                           [&](const StatEntry& e) { return NamesEqual(e.name, key); });
    if (at == entries.end())
      entries.push_back({std::string(key), 1});
    else
      ++at->count;
  }
  return entries;
}

}  // namespace grimbo::testing
