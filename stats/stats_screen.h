// The list screen of the statistics: the banner, the list's header line, a
// separator, one line per shown entry with its count, percent and a bar of
// 30 blocks, and the separator again.
#pragma once

#include "host/host_services.h"
#include "stats/stats_list.h"

namespace grimbo {

/// Draws the first ten rows of a list from the top of a cleared screen.
void ShowStatsScreen(HostServices& host, const StatsList& list);

}  // namespace grimbo
