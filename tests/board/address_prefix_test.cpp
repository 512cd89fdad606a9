// The ban list's networks: what the sysop may type, the one canonical text
// each is kept under, and which caller addresses each holds.
#include "board/address_prefix.h"

#include <gtest/gtest.h>

namespace grimbo {
namespace {

// Runs two tables through ParseAddressPrefix: one compares the text of each accepted entry and
// expects the others to be refused, the other asks PrefixHolds about one address for each prefix.
// Lengths such as /9, /12 and /121 end inside a byte, where part of it belongs to the network and
// the rest is cleared. Rows share nothing, so their order does not matter.
TEST(AddressPrefixTest, ParsesToOneCanonicalText) {
  const struct {
    const char* typed;
    const char* canonical;  ///< nullptr: refused
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"192.0.2.7/32", "192.0.2.7"},
      {"198.51.100.77/24", "198.51.100.0/24"},
      {"10.200.3.4/8", "10.0.0.0/8"},
      {"10.1.2.3/0", "0.0.0.0/0"},
      {"172.16.5.4/12", "172.16.0.0/12"},
      {"2001:DB8:0:0::1", "2001:db8::1"},
      {"2001:db8:abcd::1/32", "2001:db8::/32"},
      {"2001:db8::ff/121", "2001:db8::80/121"},
      {"192.0.2.7/33", nullptr},
      {"2001:db8::/129", nullptr},
      {"192.0.2.7/", nullptr},
      {"192.0.2.7/-1", nullptr},
      {"192.0.2.7/2x", nullptr},
      {"192.0.2", nullptr},
      {"example.org", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<AddressPrefix> prefix = ParseAddressPrefix(c.typed);
    if (!c.canonical) {
      EXPECT_FALSE(prefix) << c.typed;
      continue;
    }
    ASSERT_TRUE(prefix) << c.typed;
    // Host bits are cleared and a full length is left out. For 2001:db8::ff/121 one bit of the
    // last byte counts, so ff becomes 80.
    EXPECT_EQ(prefix->Text(), c.canonical) << c.typed;
  }
}

TEST(AddressPrefixTest, HoldsTheAddressesOfItsNetworkOnly) {
  const struct {
    const char* prefix;
    const char* address;
    bool held;
  } cases[] = {
      {"127.0.0.2", "127.0.0.2", true},
      {"127.0.0.2", "127.0.0.20", false},
      {"127.0.3.0/24", "127.0.3.255", true},
      {"127.0.3.0/24", "127.0.4.0", false},
      {"10.0.0.0/9", "10.127.255.255", true},
      {"10.0.0.0/9", "10.128.0.0", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "::1", false},  // a family holds none of the other's
      {"::/0", "127.0.0.1", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"2001:db8::80/121", "2001:db8::ff", true},
      {"2001:db8::80/121", "2001:db8::7f", false},
      {"::1", "::1", true},
      {"127.0.0.2", "not an address", false},
  };
  for (const auto& c : cases) {
    const std::optional<AddressPrefix> prefix = ParseAddressPrefix(c.prefix);
    ASSERT_TRUE(prefix) << c.prefix;
    // An address that cannot be parsed is simply not held; no error is expected.
    EXPECT_EQ(PrefixHolds(*prefix, c.address), c.held) << c.prefix << " " << c.address;
  }
}

}  // namespace
}  // namespace grimbo
