// Routing of GET requests. The board page and the JSON lists bring the kept
// tally up to date first; the play page is the built-in one with the board's
// name put in.
#include "web/web_site.h"

#include <array>
#include <filesystem>

#include "common/data_paths.h"
#include "web/board_lists.h"
#include "web/board_page.h"
#include "web/html_text.h"
#include "web/list_json.h"
#include "web/web_assets.h"

namespace grimbo::web {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kAssets = "/assets/";
constexpr std::string_view kStatsApi = "/api/stats/";
constexpr std::string_view kBoardNameMark = "{{BOARD}}";

Reply NotFound() { return {404, "text/plain; charset=utf-8", "Not found\n"}; }

/// The play page with every mark of the board's name filled in.
std::string PlayPage(std::string_view board_name) {
  const WebAsset* asset = FindAsset("play.html");
  std::string page(asset ? asset->bytes : std::string_view());
  const std::string name = EscapeHtml(board_name);
  for (auto at = page.find(kBoardNameMark); at != std::string::npos;
       at = page.find(kBoardNameMark, at + name.size()))
    page.replace(at, kBoardNameMark.size(), name);
  return page;
}

}  // namespace

WebSite::WebSite(SiteSettings settings)
    : settings_(std::move(settings)),
      tallies_((std::filesystem::path(settings_.sysdir) / kHistoryFile).string()) {
  // The whole history is read once here, as the server starts, so that even
  // the first page costs only what was appended since.
  tallies_.Refresh();
}

Reply WebSite::Get(std::string_view path) {
  if (path == "/") {
    tallies_.Refresh();
    std::array<StatsList, 3> lists;
    for (const StatsListName& name : StatsListNames())
      lists[static_cast<std::size_t>(name.key)] = CurrentList(tallies_, settings_.sysdir, name.key);
    const auto nodes = CurrentActivity(settings_.sysdir, settings_.nodes);
    return {200, kHtml, BoardPage(settings_.board_name, nodes, lists)};
  }
  if (path == "/play") return {200, kHtml, PlayPage(settings_.board_name)};
  if (path == "/api/who")
    return {200, kJson,
            WhoJson(settings_.board_name, CurrentActivity(settings_.sysdir, settings_.nodes))};
  if (path.starts_with(kStatsApi)) {
    const auto name = StatsListNamed(path.substr(kStatsApi.size()));
    if (!name) return NotFound();
    tallies_.Refresh();
    return {200, kJson, ListJson(*name, CurrentList(tallies_, settings_.sysdir, name->key))};
  }
  if (path.starts_with(kAssets)) {
    const std::string_view file = path.substr(kAssets.size());
    const WebAsset* asset = file == "play.html" ? nullptr : FindAsset(file);
    if (!asset) return NotFound();
    return {200, AssetType(file), std::string(asset->bytes), true};
  }
  return NotFound();
}

}  // namespace grimbo::web
