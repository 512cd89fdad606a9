// The statistics lists of a board's system directory, as grimbo stats prints
// them and grimbo bulletin writes them: the history and GRIMBO.ANO of the
// directory, names of GRIMBO.ANO shown as the AnonStr of its GRIMBO.INI;
// and the words that name the lists on the command line.
#pragma once

#include <string>
#include <vector>

#include "stats/stats_list.h"

namespace grimbo {

StatsList BoardStatsList(const std::string& dir, StatKey key, StatsRows rows);

/// "victims", "cursers", "curses": what a command's list argument may be.
std::vector<std::string> StatsListWords();

}  // namespace grimbo
