// AddressPrefix: an IPv4 or IPv6 network as the ban list keeps it, an
// address with a prefix length ("192.0.2.7", "198.51.100.0/24",
// "2001:db8::/32"). A parsed prefix is canonical (the bits past its length
// cleared, the text as inet_ntop writes it), so one network has one key in
// the table whatever form the sysop typed it in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grimbo {

struct AddressPrefix {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  ///< IPv4 in the first four
  int bits = 32;

  /// The canonical text; a single address is written without its length.
  std::string Text() const;
};

/// ADDR or ADDR/PREFIX, IPv4 or IPv6; none for anything else.
std::optional<AddressPrefix> ParseAddressPrefix(std::string_view text);

/// Whether address (an address's text, as the listener writes it) lies in prefix,
/// a parsed one.
/// An IPv4 address never lies in an IPv6 prefix, nor the other way round.
bool PrefixHolds(const AddressPrefix& prefix, std::string_view address);

}  // namespace grimbo
