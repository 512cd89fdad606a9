// Anonymising the shown entries of a sorted table.
#include "stats/stat_table.h"

#include <algorithm>

namespace grimbo {

void AnonymiseShown(StatTable& table, std::size_t shown, const NameList& anonymous,
                    std::string_view anon_str) {
  shown = std::min(shown, table.entries.size());
  for (std::size_t i = 0; i < shown; ++i) {
    StatEntry& entry = table.entries[i];
    if (FindName(anonymous, entry.name) >= 0) entry.name = std::string(anon_str);
  }
}

}  // namespace grimbo
