// The port after the last colon; the host before it, brackets taken off.
#include "net/listen_address.h"

#include <charconv>

namespace grimbo {

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  ListenAddress address{"0.0.0.0", 0};
  std::string_view port = text;
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    // "[::1]:2323" gives the host "::1". Without brackets, "::1:2323" is refused, since its last
    // colon could belong to the address as well as to the port.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
      return std::nullopt;
    if (host.empty()) return std::nullopt;
    address.host = std::string(host);
    port = text.substr(colon + 1);
  }
  unsigned number = 0;
  const auto [at, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first byte that is no digit, so "23x" is caught by at falling short of
  // the end. 70000 fits an unsigned and needs the range test.
  if (port.empty() || ec != std::errc() || at != port.data() + port.size() || number > 65535)
    return std::nullopt;
  address.port = static_cast<unsigned short>(number);
  return address;
}

}  // namespace grimbo
