// The RLogin handshake (RFC 1282) that another board opens a call with:
//
//   NUL client-user NUL server-user NUL terminal-type/speed NUL
//
// The server answers one NUL and the call is plain bytes from there. The
// server user is the caller. A terminal type "xtrn=MODULE" asks for that
// module instead of the board's road (the door-server convention of board
// networks). Every field is bounded, so a peer cannot make the server hold
// more than kMaxHandshake bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace grimbo {

struct RloginHandshake {
  std::string client_user;
  std::string server_user;
  std::string terminal_type;  ///< without the "/speed"
  std::string module;         ///< from "xtrn=MODULE"; empty for the road
};

inline constexpr std::size_t kMaxHandshake = 1 + 3 * 256;

enum class HandshakeState { kIncomplete, kBad, kComplete };

struct HandshakeResult {
  HandshakeState state = HandshakeState::kIncomplete;
  RloginHandshake handshake;
  std::size_t used = 0;  ///< bytes of the handshake; the rest is the caller's input
};

/// Reads the handshake from the bytes received so far.
HandshakeResult ParseRloginHandshake(std::string_view bytes);

}  // namespace grimbo
