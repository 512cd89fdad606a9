// The parts of a request that the server decides on: the path and query of
// its target, and whether a WebSocket comes from the board's own pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grimbo {

/// The target up to its '?'.
std::string_view TargetPath(std::string_view target);

/// True when the query of target holds name=value exactly ("ice=1").
bool QueryHas(std::string_view target, std::string_view name, std::string_view value);

/// True when origin names the page's own site: http:// or https:// followed
/// by host, the Host header, letter case ignored. A missing Origin or Host
/// is no match, so only a browser on the board's own page opens a call.
bool SameOrigin(std::string_view origin, std::string_view host);

/// True when host (a Host header, with or without its port) is a name the
/// board answers to: an address, localhost, the machine's own name, or one
/// of names (WebNames of BOARD.INI), letter case ignored. A page fetched
/// under any other name is a DNS rebinding: another site's name that was
/// pointed at this board, so that site's scripts could read it.
bool KnownHost(std::string_view host, const std::vector<std::string>& names);

/// True when an If-None-Match header names etag (or is "*"): the client
/// holds that body already. Weak tags ("W/...") match as their strong form.
bool TagMatches(std::string_view if_none_match, std::string_view etag);

}  // namespace grimbo
