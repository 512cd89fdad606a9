// CallProtocol: the protocols a call of grimbo serve comes in by, and their
// names, in one table: grimbo who and `serve-call --protocol` use these
// names, the log's sentences the same with their article ("an SSH call").
#pragma once

#include <optional>
#include <string_view>

namespace grimbo {

enum class CallProtocol { kTelnet, kSsh, kRlogin, kWeb };

struct CallProtocolName {
  CallProtocol protocol;
  std::string_view name;
  std::string_view in_text;  ///< as a sentence of the log names it, with its article
};

inline constexpr CallProtocolName kCallProtocols[] = {
    {CallProtocol::kTelnet, "telnet", "a telnet"},
    {CallProtocol::kSsh, "ssh", "an SSH"},
    {CallProtocol::kRlogin, "rlogin", "an RLogin"},
    {CallProtocol::kWeb, "web", "a web"},
};

/// "telnet", "ssh", "rlogin" or "web".
constexpr std::string_view ProtocolName(CallProtocol protocol) {
  for (const CallProtocolName& p : kCallProtocols)
    if (p.protocol == protocol) return p.name;
  return "web";
}

/// "a telnet", "an SSH", "an RLogin" or "a web": what the log's lines
/// say before "call" or "logon".
constexpr std::string_view ProtocolInText(CallProtocol protocol) {
  for (const CallProtocolName& p : kCallProtocols)
    if (p.protocol == protocol) return p.in_text;
  return "a web";
}

/// The protocol of a name of the table; nullopt for any other.
constexpr std::optional<CallProtocol> ProtocolNamed(std::string_view name) {
  for (const CallProtocolName& p : kCallProtocols)
    if (p.name == name) return p.protocol;
  return std::nullopt;
}

}  // namespace grimbo
