// Where a listener of grimbo serve binds: "[ADDR:]PORT" as BOARD.INI and the
// command line write it. No address means every address; an IPv6 address is
// written in brackets ("[::1]:2323").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grimbo {

struct ListenAddress {
  std::string host;  ///< an IP address; "0.0.0.0" for every address
  unsigned short port = 0;
};

/// The address text means; nullopt for text that is not one (or empty).
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

}  // namespace grimbo
