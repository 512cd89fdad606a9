// Routing of GET requests. The board page and the JSON lists bring the kept
// tally up to date first; the play page is the built-in one with the board's
// name put in.
#include "web/web_site.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "board/user_base.h"
#include "common/activity_files.h"
#include "common/data_paths.h"
#include "net/callers_file.h"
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

/// How recent a change may be and still be told by a file's times: they
/// move in steps of the kernel's clock tick, so a file changed within one
/// step of being read may change again with the same times.
constexpr auto kRacyChange = std::chrono::milliseconds(50);

/// What a file was when last changed: its inode, size and times; "-" when
/// missing. Renaming a new file over it or writing it changes the stamp.
/// With recent, set when it changed too lately to be told by its times.
std::string Stamp(const std::string& path, bool* recent = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  if (recent) {
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_ctim.tv_sec) +
            std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
    *recent = *recent || changed > std::chrono::system_clock::now() - kRacyChange;
  }
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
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

const std::vector<NodeActivity>& WebSite::Activity() {
  const std::filesystem::path dir(settings_.sysdir);
  bool recent = false;
  std::string stamps =
      Stamp(dir / kNodeSlotsFile, &recent) + "/" + Stamp(dir / kCallersFile, &recent);
  for (const NodeActivity& node : seen_.nodes)
    if (node.from_record) stamps += "/" + Stamp(dir / ActivityRecordFile(node.node), &recent);
  if (!recent && stamps == seen_.stamps && seen_.generation != 0) return seen_.nodes;
  std::vector<NodeActivity> nodes = CurrentActivity(settings_.sysdir, settings_.nodes);
  if (seen_.generation == 0 || nodes != seen_.nodes) {
    seen_.nodes = std::move(nodes);
    ++seen_.generation;
  }
  // A file read in its racy moment, or records first read now, are looked
  // at again next time.
  seen_.stamps = recent ? std::string() : std::move(stamps);
  return seen_.nodes;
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

void WebSite::Reload(std::string board_name, std::vector<std::string> metrics_allow,
                     std::vector<std::string> web_names) {
  if (board_name != settings_.board_name) {
    settings_.board_name = std::move(board_name);
    page_.made = who_.made = false;
  }
  settings_.metrics_allow = std::move(metrics_allow);
  settings_.web_names = std::move(web_names);
}

bool MayReadMetrics(const std::string& address, const std::vector<std::string>& allow) {
  // The addresses a monitoring agent on the machine itself calls from.
  if (address == "127.0.0.1" || address == "::1") return true;
  return std::find(allow.begin(), allow.end(), address) != allow.end();
}

Reply WebSite::Get(std::string_view path) {
  if (settings_.metrics && path == "/metrics") {
    tallies_.Refresh();
    return {200, "text/plain; version=0.0.4; charset=utf-8",
            MetricsText(*settings_.metrics, tallies_.records())};
  }
  if (settings_.metrics && path == "/healthz") {
    std::string why;
    if (const int down = settings_.metrics->listeners_down; down > 0)
      why = std::to_string(down) + " of the board's listeners are not up";
    try {
      UserBase users(settings_.sysdir, kReadOnlyUse);
    } catch (const std::exception& e) {
      why += (why.empty() ? "" : "; ") + std::string("USERS.DB does not open: ") + e.what();
    }
    return {why.empty() ? 200u : 503u, "text/plain; charset=utf-8",
            (why.empty() ? "ok" : why) + "\n"};
  }
  if (path == "/") {
    const std::vector<NodeActivity>& nodes = Activity();
    return Keep(page_, ListsKey() + "/" + std::to_string(seen_.generation), kHtml, [&] {
      std::array<StatsList, 3> lists;
      for (const StatsListName& name : StatsListNames())
        lists[static_cast<std::size_t>(name.key)] =
            CurrentList(tallies_, settings_.sysdir, name.key);
      return BoardPage(settings_.board_name, nodes, lists);
    });
  }
  if (path == "/play") return {200, kHtml, PlayPage(settings_.board_name)};
  if (path == "/api/who") {
    const std::vector<NodeActivity>& nodes = Activity();
    return Keep(who_, std::to_string(seen_.generation), kJson,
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
