// The statistics list of a board's system directory, as grimbo stats prints
// it and grimbo bulletin writes it: the history and GRIMBO.ANO of the
// directory, names of GRIMBO.ANO shown as the AnonStr of its GRIMBO.INI.
#pragma once

#include <string>

#include "stats/stats_list.h"

namespace grimbo {

StatsList BoardStatsList(const std::string& dir, StatKey key, StatsRows rows);

}  // namespace grimbo
