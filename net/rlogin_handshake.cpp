// Four NUL-ended fields after a leading NUL; each at most 255 bytes.
#include "net/rlogin_handshake.h"

namespace grimbo {

HandshakeResult ParseRloginHandshake(std::string_view bytes) {
  HandshakeResult result;
  if (bytes.empty()) return result;
  if (bytes[0] != '\0') {
    result.state = HandshakeState::kBad;
    return result;
  }
  std::string fields[3];
  std::size_t at = 1;
  for (std::string& field : fields) {
    const std::size_t end = bytes.find('\0', at);
    const std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - at;
    // Without a NUL yet, length is all that has come of the field, so 256 unended bytes are bad at
    // once, while 255 still wait for more.
    if (length > 255) {
      result.state = HandshakeState::kBad;
      return result;
    }
    if (end == std::string_view::npos) return result;
    field = std::string(bytes.substr(at, length));
    at = end + 1;
  }
  RloginHandshake& h = result.handshake;
  h.client_user = fields[0];
  h.server_user = fields[1];
  // With no '/' the whole field is kept. "xtrn=DOOR/9600" is cut to "xtrn=DOOR" here, which then
  // gives the module "DOOR".
  h.terminal_type = fields[2].substr(0, fields[2].find('/'));
  if (h.terminal_type.starts_with("xtrn=")) {
    h.module = h.terminal_type.substr(5);
    h.terminal_type.clear();
  }
  result.state = h.server_user.empty() ? HandshakeState::kBad : HandshakeState::kComplete;
  // One past the third field's NUL: NUL "a" NUL "bob" NUL "ansi/9600" NUL gives 17.
  result.used = at;
  return result;
}

}  // namespace grimbo
