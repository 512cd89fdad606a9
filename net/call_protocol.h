// CallProtocol: the protocols a call of grimbo serve comes in by, and their
// names, in one table: the log, grimbo who and `serve-call --protocol` all
// use these names.
#pragma once

#include <optional>
#include <string_view>

namespace grimbo {

enum class CallProtocol { kTelnet, kSsh, kRlogin, kWeb };

struct CallProtocolName {
  CallProtocol protocol;
  std::string_view name;
};

inline constexpr CallProtocolName kCallProtocols[] = {
    {CallProtocol::kTelnet, "telnet"},
    {CallProtocol::kSsh, "ssh"},
    {CallProtocol::kRlogin, "rlogin"},
    {CallProtocol::kWeb, "web"},
};

/// "telnet", "ssh", "rlogin" or "web".
constexpr std::string_view ProtocolName(CallProtocol protocol) {
  for (const CallProtocolName& p : kCallProtocols)
    if (p.protocol == protocol) return p.name;
  return "web";
}

/// The protocol of a name of the table; nullopt for any other.
constexpr std::optional<CallProtocol> ProtocolNamed(std::string_view name) {
  for (const CallProtocolName& p : kCallProtocols)
    if (p.name == name) return p.protocol;
  return std::nullopt;
}

}  // namespace grimbo
