// The lists as JSON for boards that show them on their own pages:
// /api/stats/victims, /api/stats/cursers, /api/stats/curses and /api/who.
// Names are CP437 glyphs in UTF-8, escaped by the JSON library.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "stats/stats_list.h"
#include "web/board_lists.h"

namespace grimbo {

/// {"list": word, "title", "total", "rows": [{"name","count","percent","bar"}]}
std::string ListJson(const StatsListName& name, const StatsList& list);

/// {"board", "nodes": [{"node", "free", "caller", "activity"}]}
std::string WhoJson(std::string_view board_name, std::span<const NodeActivity> nodes);

}  // namespace grimbo
