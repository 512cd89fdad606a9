// The list screen of the statistics: the banner, the list's header line, a
// separator, one line per shown entry with its count, percent and a bar of
// 30 blocks, and the separator again.
#pragma once

#include "host/host_services.h"
#include "stats/stat_table.h"
#include "stats/tally_records.h"

namespace grimbo {

/// Draws the first ten entries of a sorted, anonymised table from the top of
/// a cleared screen.
void ShowStatsScreen(HostServices& host, StatKey key, const StatTable& table);

}  // namespace grimbo
