// Fuzzes the RLogin handshake: any bytes, fed whole and cut at every length
// a received burst could end at, must give the same answer once complete,
// and never read past what it was given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/rlogin_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const grimbo::HandshakeResult whole = grimbo::ParseRloginHandshake(bytes);
  if (whole.used > size) std::abort();
  for (std::size_t cut = 0; cut < size; ++cut) {
    const grimbo::HandshakeResult part = grimbo::ParseRloginHandshake(bytes.substr(0, cut));
    if (part.state == grimbo::HandshakeState::kComplete &&
        (whole.state != grimbo::HandshakeState::kComplete || part.used != whole.used ||
         part.handshake.server_user != whole.handshake.server_user))
      std::abort();
    if (part.state == grimbo::HandshakeState::kBad && whole.state != grimbo::HandshakeState::kBad)
      std::abort();
  }
  return 0;
}
