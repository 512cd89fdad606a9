// Target and origin checks, on the raw header texts.
#include "web/request_target.h"

#include <arpa/inet.h>
#include <unistd.h>

#include "host/ascii_case.h"

namespace grimbo {

// These checks work on the header texts alone and keep no state; all but KnownHost, which also
// asks the system for its own name, depend only on their arguments. The path returned is a view
// into the target, so it must not outlive the request's text.
std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

// Names and values are compared as sent, without percent-decoding. For "/ws?a=1&ice=1" the loop
// passes "a=1", then matches "ice=1".
bool QueryHas(std::string_view target, std::string_view name, std::string_view value) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    // The first '=' splits the pair, so "ice=1=2" has the value "1=2"; a pair without one never
    // matches.
    if (eq != std::string_view::npos && pair.substr(0, eq) == name && pair.substr(eq + 1) == value)
      return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

bool SameOrigin(std::string_view origin, std::string_view host) {
  if (host.empty()) return false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.size() > scheme.size() && EqualIgnoringCase(origin.substr(0, scheme.size()), scheme))
      return EqualIgnoringCase(origin.substr(scheme.size()), host);
  }
  return false;
}

bool KnownHost(std::string_view host, const std::vector<std::string>& names) {
  std::string name(host);
  // This comes before the port is cut, since the last colon of "[::1]" belongs to the address.
  if (name.starts_with('[')) return name.find(']') != std::string::npos;  // an IPv6 address
  if (const std::size_t colon = name.rfind(':'); colon != std::string::npos) name.resize(colon);
  if (name.empty()) return false;
  in_addr address{};
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) return true;
  if (EqualIgnoringCase(name, "localhost")) return true;
  // The zeroed last byte keeps the name terminated even if it is cut short.
  char own[256] = {};
  if (gethostname(own, sizeof own - 1) == 0 && EqualIgnoringCase(name, own)) return true;
  for (const std::string& known : names)
    if (EqualIgnoringCase(name, known)) return true;
  return false;
}

bool TagMatches(std::string_view if_none_match, std::string_view etag) {
  // A reply without a tag never matches, not even "*".
  if (etag.empty()) return false;
  // A list of tags separated by commas and blanks (RFC 9110, 13.1.2).
  while (!if_none_match.empty()) {
    const std::size_t comma = if_none_match.find(',');
    std::string_view tag = if_none_match.substr(0, comma);
    // Moving on before the tag is tested lets the last one empty the header and end the loop.
    if_none_match = comma == std::string_view::npos ? "" : if_none_match.substr(comma + 1);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

}  // namespace grimbo
