// WebSite: what the board's web server answers, request path by request
// path, apart from the WebSocket of /play: the board page, the play page,
// the built-in assets, the JSON lists, and /metrics and /healthz for the
// sysop's monitoring (whose callers the server checks first). It knows nothing of sockets, so the
// server and the benchmark ask it the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/server_metrics.h"
#include "stats/tally_cache.h"
#include "web/board_lists.h"

namespace grimbo {

struct SiteSettings {
  std::string sysdir;      ///< the board's system directory
  std::string board_name;  ///< BoardName of BOARD.INI
  int nodes = 4;           ///< Nodes of BOARD.INI
  /// The server's own counters for /metrics; none: no /metrics, no /healthz.
  const ServerMetrics* metrics = nullptr;
  /// Addresses besides loopback that may read /metrics and /healthz
  /// (MetricsAllow of BOARD.INI).
  std::vector<std::string> metrics_allow{};
  /// The names the board's pages are reached by besides its addresses
  /// (WebNames of BOARD.INI); a request for another is refused.
  std::vector<std::string> web_names{};
};

/// True when address may read /metrics and /healthz: 127.0.0.1 or ::1, or
/// listed.
bool MayReadMetrics(const std::string& address, const std::vector<std::string>& allow);

struct Reply {
  Reply(unsigned status_code = 200, std::string_view content_type = {}, std::string text = {},
        bool built_in = false, std::string tag = {})
      : status(status_code),
        type(content_type),
        body(std::move(text)),
        cacheable(built_in),
        etag(std::move(tag)) {}

  unsigned status = 200;
  std::string_view type;  ///< Content-Type
  std::string body;
  bool cacheable = false;  ///< a built-in asset, the same until the program changes
  /// The entity tag of a body made from the board's files ("\"...\""): the
  /// same tag, the same body, so a client that has it is answered 304.
  std::string etag;
};

class WebSite {
 public:
  explicit WebSite(SiteSettings settings);

  /// The answer to a GET of path (the request target without its query).
  /// The board page and the lists are made again only when what they show
  /// changed (the history, GRIMBO.ANO, GRIMBO.INI, who is on); otherwise a
  /// request costs a look at those files and a copy of the kept reply.
  Reply Get(std::string_view path);

  const SiteSettings& settings() const { return settings_; }
  /// What a reloaded BOARD.INI changes of the site: the board's name on
  /// every page (the kept ones made again), MetricsAllow and WebNames.
  void Reload(std::string board_name, std::vector<std::string> metrics_allow,
              std::vector<std::string> web_names);

 private:
  /// A reply kept with the key of what it was made from.
  struct Kept {
    std::string key;
    Reply reply;
    bool made = false;
  };
  /// The kept reply when key is kept's, else make()'s body kept under key.
  template <typename Make>
  const Reply& Keep(Kept& kept, const std::string& key, std::string_view type, Make make);
  /// What every list is made from: the tally's generation and the stamps
  /// of GRIMBO.ANO and GRIMBO.INI.
  std::string ListsKey();
  /// Who is on: read again only when ZEPHOL.ON, CALLERS.ON or a record it
  /// was taken from changed, or changed too lately to tell by its time.
  const std::vector<NodeActivity>& Activity();

  /// What who is on was made from, and what it was.
  struct Seen {
    std::string stamps;
    std::vector<NodeActivity> nodes;
    std::uint64_t generation = 0;  ///< goes up whenever nodes changed
  };

  SiteSettings settings_;
  TallyCache tallies_;
  Seen seen_;
  Kept page_;
  Kept who_;
  std::array<Kept, 3> lists_;  ///< by StatKey
};

}  // namespace grimbo
