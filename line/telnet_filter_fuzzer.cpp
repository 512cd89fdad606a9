// Fuzzes the telnet filter with any stream from a peer, cut into pieces at
// any points: it never answers in passthrough and gives out no more than came
// in; and any bytes sent through one filter come back through a second as
// they were, each CR NUL and CR LF one CR.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line/telnet_filter.h"

namespace {

/// What the filter must make of the caller's bytes: each CR NUL and CR LF one CR.
std::string Folded(std::string_view bytes) {
  std::string out;
  bool after_cr = false;
  for (const char ch : bytes) {
    if (after_cr && (ch == '\0' || ch == '\n')) {
      after_cr = false;
      continue;
    }
    after_cr = ch == '\r';
    out += ch;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string received;
  bool answered = false;
  grimbo::TelnetFilter filter({.data = [&](std::string_view b) { received.append(b); },
                               .send = [&](std::string_view) { answered = true; },
                               .negotiation = {},
                               .subnegotiation = {},
                               .error = {}});
  for (std::size_t at = 0; at < stream.size(); at += piece)
    filter.Receive(stream.substr(at, piece));
  if (answered) std::abort();
  if (received.size() > stream.size()) std::abort();

  // The same bytes as the caller's data: sent, then read back.
  std::string wire;
  grimbo::TelnetFilter sender({.data = {},
                               .send = [&](std::string_view b) { wire.append(b); },
                               .negotiation = {},
                               .subnegotiation = {},
                               .error = {}});
  sender.Send(stream);
  std::string back;
  grimbo::TelnetFilter receiver({.data = [&](std::string_view b) { back.append(b); },
                                 .send = {},
                                 .negotiation = {},
                                 .subnegotiation = {},
                                 .error = {}});
  for (std::size_t at = 0; at < wire.size(); at += piece)
    receiver.Receive(std::string_view(wire).substr(at, piece));
  if (back != Folded(stream)) std::abort();
  return 0;
}
