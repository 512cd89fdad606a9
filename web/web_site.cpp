// Routing of GET requests. The board page and the JSON lists bring the kept
// tally up to date first; the play page is the built-in one with the board's
// name put in.
#include "web/web_site.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/data_paths.h"
#include "web/board_lists.h"
#include "web/board_page.h"
#include "web/html_text.h"
#include "web/list_json.h"
#include "web/web_assets.h"

namespace grimbo {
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

/// What a file was when last changed: its inode, size and times; "-" when
/// missing. Renaming a new file over it or writing it changes the stamp.
std::string Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

/// Who is on as a key: every field, each ended by a zero (names hold none).
std::string ActivityKey(const std::vector<NodeActivity>& nodes) {
  std::string key;
  for (const NodeActivity& node : nodes) {
    key += std::to_string(node.node);
    key += '\0';
    key += node.caller;
    key += '\0';
    key += node.activity;
    key += '\0';
  }
  return key;
}

std::string EntityTag(std::string_view body) {
  char tag[24];
  std::snprintf(tag, sizeof tag, "\"%016zx\"", std::hash<std::string_view>{}(body));
  return tag;
}

}  // namespace

template <typename Make>
const Reply& WebSite::Keep(Kept& kept, const std::string& key, std::string_view type, Make make) {
  if (!kept.made || kept.key != key) {
    std::string body = make();
    std::string etag = EntityTag(body);
    kept.reply = {200, type, std::move(body), false, std::move(etag)};
    kept.key = key;
    kept.made = true;
  }
  return kept.reply;
}

std::string WebSite::ListsKey() {
  tallies_.Refresh();
  const std::filesystem::path dir(settings_.sysdir);
  return std::to_string(tallies_.generation()) + "/" + Stamp(dir / kAnonymousFile) + "/" +
         Stamp(dir / kIniFile);
}

WebSite::WebSite(SiteSettings settings)
    : settings_(std::move(settings)),
      tallies_((std::filesystem::path(settings_.sysdir) / kHistoryFile).string()) {
  // The whole history is read once here, as the server starts, so that even
  // the first page costs only what was appended since.
  tallies_.Refresh();
}

Reply WebSite::Get(std::string_view path) {
  if (path == "/") {
    const auto nodes = CurrentActivity(settings_.sysdir, settings_.nodes);
    return Keep(page_, ListsKey() + ActivityKey(nodes), kHtml, [&] {
      std::array<StatsList, 3> lists;
      for (const StatsListName& name : StatsListNames())
        lists[static_cast<std::size_t>(name.key)] =
            CurrentList(tallies_, settings_.sysdir, name.key);
      return BoardPage(settings_.board_name, nodes, lists);
    });
  }
  if (path == "/play") return {200, kHtml, PlayPage(settings_.board_name)};
  if (path == "/api/who") {
    const auto nodes = CurrentActivity(settings_.sysdir, settings_.nodes);
    return Keep(who_, ActivityKey(nodes), kJson,
                [&] { return WhoJson(settings_.board_name, nodes); });
  }
  if (path.starts_with(kStatsApi)) {
    const auto name = StatsListNamed(path.substr(kStatsApi.size()));
    if (!name) return NotFound();
    return Keep(lists_[static_cast<std::size_t>(name->key)], ListsKey(), kJson, [&] {
      return ListJson(*name, CurrentList(tallies_, settings_.sysdir, name->key));
    });
  }
  if (path.starts_with(kAssets)) {
    const std::string_view file = path.substr(kAssets.size());
    const WebAsset* asset = file == "play.html" ? nullptr : FindAsset(file);
    if (!asset) return NotFound();
    return {200, AssetType(file), std::string(asset->bytes), true};
  }
  return NotFound();
}

}  // namespace grimbo
