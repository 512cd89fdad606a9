// Every text from a file or a caller goes through HtmlName; the rest is the
// page's own markup.
#include "web/board_page.h"

#include "stats/stats_list.h"
#include "web/html_text.h"

namespace grimbo {
namespace {

// Builds the page in one string: BoardPage writes the head and header, AddWho and AddList append
// their sections to it, and BoardPage closes the document. Nothing is kept between calls, so the
// result depends on the arguments and the fixed list names alone. The board's name is taken as
// UTF-8 and only escaped, while callers, activities and row names are CP437 and are converted
// first.
constexpr std::string_view kBlock = "\u25A0";  // ■, the block of the game's bars

// Here n counts copies, not bytes: two of the three-byte block make six bytes. Zero or less gives
// an empty string.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void AddWho(std::string& page, std::span<const NodeActivity> nodes) {
  page +=
      "<section id=\"who\">\n<h2>Who is on</h2>\n<table class=\"who\">\n"
      "<thead><tr><th>Node</th><th>Caller</th><th>Doing</th></tr></thead>\n<tbody>\n";
  for (const NodeActivity& node : nodes) {
    page += "<tr><td class=\"node\">" + std::to_string(node.node) + "</td>";
    // A node with an activity but no caller is not free: it gets an ordinary row with an empty
    // caller cell.
    if (node.free()) {
      page += "<td class=\"free\">free</td><td></td></tr>\n";
      continue;
    }
    page += "<td class=\"caller\">" + HtmlName(node.caller) + "</td><td class=\"doing\">" +
            HtmlName(node.activity) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</section>\n";
}

void AddList(std::string& page, const StatsListName& name, const StatsList& list) {
  // The word and title go in unescaped, so they must stay free of markup characters.
  page += "<section class=\"list\" id=\"" + std::string(name.word) + "\">\n<h2>" +
          std::string(name.title) + "</h2>\n";
  // This early return has to close the section itself.
  if (list.rows.empty()) {
    page += "<p class=\"empty\">No curses yet.</p>\n</section>\n";
    return;
  }
  page +=
      "<table>\n<thead><tr><th>Name</th><th>Curses</th><th>Share</th><th></th></tr></thead>\n"
      "<tbody>\n";
  for (const StatsRow& row : list.rows) {
    // The two spans share kBarBlocks between them, so bars line up as long as filled lies between
    // 0 and kBarBlocks.
    const int filled = FilledBlocks(row.count, list.total);
    page += "<tr><td class=\"name\">" + HtmlName(row.name) + "</td><td class=\"count\">" +
            std::to_string(row.count) + "</td><td class=\"percent\">" +
            std::to_string(row.percent) + "%</td><td class=\"bar\" aria-hidden=\"true\">" +
            "<span class=\"on\">" + Repeat(kBlock, filled) + "</span><span class=\"off\">" +
            Repeat(kBlock, kBarBlocks - filled) + "</span></td></tr>\n";
  }
  page += "</tbody>\n</table>\n<p class=\"total\">" + std::to_string(list.total) +
          (list.total == 1 ? " curse" : " curses") + " in all</p>\n</section>\n";
}

}  // namespace

std::string BoardPage(std::string_view board_name, std::span<const NodeActivity> nodes,
                      std::span<const StatsList> lists) {
  const std::string name = EscapeHtml(board_name);
  std::string page =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      name +
      "</title>\n<link rel=\"icon\" href=\"/assets/favicon.svg\" type=\"image/svg+xml\">\n"
      "<link rel=\"stylesheet\" href=\"/assets/grimbo.css\">\n"
      "<script src=\"/assets/board.js\" defer></script>\n</head>\n"
      "<body class=\"board\">\n<header>\n<h1>" +
      name + "</h1>\n<p><a href=\"/play\">Play in the browser</a></p>\n</header>\n<main>\n";
  AddWho(page, nodes);
  const auto names = StatsListNames();
  // Names and lists are paired by index. With two lists given, only the first two names get a
  // section.
  for (std::size_t i = 0; i < names.size() && i < lists.size(); ++i)
    AddList(page, names[i], lists[i]);
  page += "</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace grimbo
