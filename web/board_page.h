// The board page, /: the board's name, who is on which node, and the three
// lists with their counts, percentages and bars, as HTML.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "stats/stats_list.h"
#include "web/board_lists.h"

namespace grimbo {

/// The page; lists holds the three lists in the order of StatsListNames.
std::string BoardPage(std::string_view board_name, std::span<const NodeActivity> nodes,
                      std::span<const StatsList> lists);

}  // namespace grimbo
