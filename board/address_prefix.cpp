// Parsing and matching go through inet_pton/inet_ntop, so every address form
// the C library knows (IPv6 with "::", embedded IPv4) is read one way.
#include "board/address_prefix.h"

#include <arpa/inet.h>

#include <charconv>

namespace grimbo {
namespace {

/// The address's bytes; v6 tells which family it is.
std::optional<AddressPrefix> ParseAddress(const std::string& text) {
  AddressPrefix a;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) return a;
  a.v6 = true;
  a.bits = 128;
  if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) return a;
  return std::nullopt;
}

/// The first bits of bytes as they are, the rest cleared.
std::array<std::uint8_t, 16> LeadingBits(std::array<std::uint8_t, 16> bytes, int bits) {
  for (int i = 0; i < 16; ++i) {
    const int kept = bits - i * 8;
    if (kept <= 0)
      bytes[i] = 0;
    else if (kept < 8)
      bytes[i] &= static_cast<std::uint8_t>(0xFFu << (8 - kept));
  }
  return bytes;
}

}  // namespace

std::string AddressPrefix::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
  std::string out = text;
  if (bits != (v6 ? 128 : 32)) out += "/" + std::to_string(bits);
  return out;
}

std::optional<AddressPrefix> ParseAddressPrefix(std::string_view text) {
  const std::size_t slash = text.find('/');
  std::optional<AddressPrefix> prefix = ParseAddress(std::string(text.substr(0, slash)));
  if (!prefix) return std::nullopt;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    int bits = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || bits < 0 ||
        bits > prefix->bits)
      return std::nullopt;
    prefix->bits = bits;
  }
  // Clear the host bits, so 10.1.2.3/8 and 10.0.0.0/8 are one network.
  prefix->bytes = LeadingBits(prefix->bytes, prefix->bits);
  return prefix;
}

bool PrefixHolds(const AddressPrefix& prefix, std::string_view address) {
  const std::optional<AddressPrefix> a = ParseAddress(std::string(address));
  return a && a->v6 == prefix.v6 &&
         LeadingBits(a->bytes, prefix.bits) == prefix.bytes;  // a parsed prefix is canonical
}

}  // namespace grimbo
