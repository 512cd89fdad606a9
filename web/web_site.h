// WebSite: what the board's web server answers, request path by request
// path, apart from the WebSocket of /play: the board page, the play page,
// the built-in assets and the JSON lists. It knows nothing of sockets, so the
// server and the benchmark ask it the same way.
#pragma once

#include <string>
#include <string_view>

#include "web/tally_cache.h"

namespace grimbo::web {

struct SiteSettings {
  std::string sysdir;      ///< the board's system directory
  std::string board_name;  ///< BoardName of BOARD.INI
  int nodes = 4;           ///< Nodes of BOARD.INI
};

struct Reply {
  unsigned status = 200;
  std::string_view type;  ///< Content-Type
  std::string body;
  bool cacheable = false;  ///< a built-in asset, the same until the program changes
};

class WebSite {
 public:
  explicit WebSite(SiteSettings settings);

  /// The answer to a GET of path (the request target without its query).
  Reply Get(std::string_view path);

  const SiteSettings& settings() const { return settings_; }

 private:
  SiteSettings settings_;
  TallyCache tallies_;
};

}  // namespace grimbo::web
