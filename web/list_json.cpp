// nlohmann::json builds the documents; every string in them is valid UTF-8
// since names are turned into glyphs first.
#include "web/list_json.h"

#include <nlohmann/json.hpp>

#include "host/cp437.h"
#include "stats/stats_list.h"

namespace grimbo {

// Both functions gather their rows in an array, move it into an object and dump that as one line
// ending in a newline. Objects of nlohmann::json sort their keys, so a list comes out as list,
// rows, title, total.
std::string ListJson(const StatsListName& name, const StatsList& list) {
  nlohmann::json rows = nlohmann::json::array();
  for (const StatsRow& row : list.rows)
    rows.push_back({{"name", Cp437ToUtf8(row.name)},
                    {"count", row.count},
                    {"percent", row.percent},
                    {"bar", FilledBlocks(row.count, list.total)}});
  const nlohmann::json doc = {
      {"list", name.word}, {"title", name.title}, {"total", list.total}, {"rows", std::move(rows)}};
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string WhoJson(std::string_view board_name, std::span<const NodeActivity> nodes) {
  // Starting from array() makes an empty board print [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (const NodeActivity& node : nodes)
    list.push_back({{"node", node.node},
                    {"free", node.free()},
                    {"caller", Cp437ToUtf8(node.caller)},
                    {"activity", Cp437ToUtf8(node.activity)}});
  const nlohmann::json doc = {{"board", board_name}, {"nodes", std::move(list)}};
  // The board's name goes in unconverted; with replace, a byte that is not valid UTF-8 becomes
  // U+FFFD, where the default handler would throw.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace grimbo
