// The edges' conversion into CP437: names typed in UTF-8 become the bytes the
// records hold, and what CP437 lacks is refused by name; keys come one
// character at a time.
#include "host/utf8_cp437.h"

#include <gtest/gtest.h>

#include "host/sysop_text.h"

namespace grimbo {
namespace {

// Checks the conversion from UTF-8 to CP437 in two forms: a whole string that is converted or
// refused, and a key decoder fed byte by byte. The string form returns nothing on failure and
// reports the offender, while the decoder drops what it cannot map and carries on. A round trip
// through SysopCp437 checks the upper half against the opposite conversion.
TEST(Utf8ToCp437, LettersBecomeCp437AndWhatItLacksIsNamed) {
  const struct {
    const char* why;
    std::string utf8;
    std::optional<std::string> cp437;
    // A well-formed character is reported whole, like the three bytes of the euro sign; malformed
    // input is reported as its first bad byte, escaped, so C0 AF gives \xC0.
    std::string lacking;
  } cases[] = {
      {"ASCII", "Zed Newman", "Zed Newman", ""},
      {"umlauts", "J\xc3\xbcrgen M\xc3\xbcller", "J\x81rgen M\x81ller", ""},
      {"accents, sharp s, Greek",
       "Ren\xc3\xa9"
       "e \xc3\x9f \xce\xb1",
       "Ren\x82"
       "e \xe1 \xe0",
       ""},
      {"a no-break space is 0xFF",
       "a\xc2\xa0"
       "b",
       "a\xff"
       "b",
       ""},
      {"the euro sign", "5 \xe2\x82\xac", std::nullopt, "\xe2\x82\xac"},
      {"a glyph of a control byte", "\xe2\x98\xba", std::nullopt, "\xe2\x98\xba"},
      {"raw CP437 is no UTF-8", "M\x81ller", std::nullopt, "\\x81"},
      {"a cut character", "Ann\xc3", std::nullopt, "\\xC3"},
      {"an overlong slash", "\xc0\xaf", std::nullopt, "\\xC0"},
      {"a surrogate", "\xed\xa0\x80", std::nullopt, "\\xED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string lacking;
    EXPECT_EQ(Utf8ToCp437(c.utf8, &lacking), c.cp437);
    EXPECT_EQ(lacking, c.lacking);
  }
}

TEST(Utf8ToCp437, EveryGlyphOfTheUpperHalfGoesThereAndBack) {
  // The counter is an int because an 8-bit one could not reach 0x100 and the loop would not end.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string cp437(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(SysopCp437(cp437)), cp437) << b;
  }
}

TEST(Utf8Keys, ACharacterOfSeveralBytesIsOneKey) {
  const struct {
    const char* why;
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"ASCII and controls pass", "a\r\x1b\x7f", "a\r\x1b\x7f"},
      {"two umlauts", "\xc3\xbc\xc3\x9c", "\x81\x9a"},
      {"a box line", "\xe2\x94\x80", "\xc4"},
      {"CP437 lacks it: no key", "\xe2\x82\xac!", "!"},
      {"a stray byte: no key",
       "\x81\xff"
       "x",
       "x"},
      {"cut short, the next byte counts",
       "\xc3"
       "a\xe2\x94"
       "\xc3\xa9",
       "a\x82"},
      {"four bytes, none in CP437",
       "\xf0\x9f\x98\x80"
       "z",
       "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Utf8Keys decoder;
    std::string keys;
    // In C3 61 E2 94 C3 A9 the a cancels the held C3 and still counts, the second C3 cancels E2
    // 94, and A9 completes the key 0x82.
    for (char b : c.bytes) decoder.Feed(static_cast<std::uint8_t>(b), keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.Holding());
  }
}

}  // namespace
}  // namespace grimbo
