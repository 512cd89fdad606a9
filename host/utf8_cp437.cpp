// One table search over CP437's upper half; names and keys are short.
#include "host/utf8_cp437.h"

#include <cstdio>

#include "host/cp437.h"

namespace grimbo {
namespace {

// Decodes UTF-8 strictly and maps each code point to a CP437 byte, either for a whole text or for
// keys that arrive byte by byte. LeadOf gives the number of continuation bytes, the lead's own
// bits and the range of the second byte, which is where overlong forms, surrogates and codes above
// U+10FFFF are shut out. CharacterAt checks a complete character against these values, while
// Utf8Keys::Feed keeps them in members between calls.
struct Lead {
  int need;  ///< continuation bytes, -1 for a byte that begins no character
  char32_t bits;
  std::uint8_t low, high;  ///< the range of the second byte
};

Lead LeadOf(std::uint8_t byte) {
  if (byte < 0x80) return {0, byte, 0x80, 0xBF};
  if (byte >= 0xC2 && byte <= 0xDF) return {1, byte & 0x1Fu, 0x80, 0xBF};
  if (byte >= 0xE0 && byte <= 0xEF)  // no overlong form, no surrogate
    return {2, byte & 0x0Fu, std::uint8_t(byte == 0xE0 ? 0xA0 : 0x80),
            std::uint8_t(byte == 0xED ? 0x9F : 0xBF)};
  if (byte >= 0xF0 && byte <= 0xF4)
    return {3, byte & 0x07u, std::uint8_t(byte == 0xF0 ? 0x90 : 0x80),
            std::uint8_t(byte == 0xF4 ? 0x8F : 0xBF)};
  return {-1, 0, 0, 0};
}

/// The proper UTF-8 character at text[i]: its code and length; length 0 when
/// the bytes there are none.
std::pair<char32_t, std::size_t> CharacterAt(std::string_view text, std::size_t i) {
  const Lead lead = LeadOf(static_cast<std::uint8_t>(text[i]));
  if (lead.need < 0 || i + static_cast<std::size_t>(lead.need) >= text.size()) return {0, 0};
  char32_t code = lead.bits;
  for (int k = 1; k <= lead.need; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
    const std::uint8_t low = k == 1 ? lead.low : 0x80;
    const std::uint8_t high = k == 1 ? lead.high : 0xBF;
    if (b < low || b > high) return {0, 0};
    // Each continuation byte adds six low bits: C3 A9 starts from 3 and gives 3 * 64 + 0x29 =
    // 0xE9, with length 2.
    code = (code << 6) | (b & 0x3F);
  }
  return {code, static_cast<std::size_t>(lead.need) + 1};
}

}  // namespace

std::optional<std::uint8_t> UnicodeToCp437(char32_t code) {
  if (code < 0x80) return static_cast<std::uint8_t>(code);
  for (int b = 0x80; b < 256; ++b)
    if (kCp437ToUnicode[static_cast<std::size_t>(b)] == code) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

// Converts all or nothing: the first malformed byte, or the first character CP437 does not hold,
// ends it, and lacking, when given, receives that byte as \xHH or the character itself.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::string* lacking) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [code, length] = CharacterAt(utf8, i);
    if (length == 0) {
      if (lacking) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<std::uint8_t>(utf8[i]));
        *lacking = escaped;
      }
      return std::nullopt;
    }
    const std::optional<std::uint8_t> cp437 = UnicodeToCp437(code);
    if (!cp437) {
      if (lacking) *lacking = std::string(utf8.substr(i, length));
      return std::nullopt;
    }
    out += static_cast<char>(*cp437);
    i += length;
  }
  return out;
}

// One malformed byte makes the answer false, and so does a text of ASCII alone.
bool IsWideUtf8(std::string_view text) {
  bool wide = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterAt(text, i).second;
    if (length == 0) return false;
    wide = wide || length > 1;
    i += length;
  }
  return wide;
}

void Utf8Keys::Feed(std::uint8_t byte, std::string& keys) {
  if (need_ > 0) {
    if (byte >= low_ && byte <= high_) {
      code_ = (code_ << 6) | (byte & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      // A complete character that CP437 lacks adds no key.
      if (--need_ == 0)
        if (const std::optional<std::uint8_t> cp437 = UnicodeToCp437(code_))
          keys += static_cast<char>(*cp437);
      return;
    }
    // Only the unfinished character is dropped: after E2, the byte 41 still goes on to LeadOf and
    // is delivered as a key.
    need_ = 0;  // a character cut short; the byte may begin the next one
  }
  const Lead lead = LeadOf(byte);
  if (lead.need == 0) {
    keys += static_cast<char>(byte);
  } else if (lead.need > 0) {
    need_ = lead.need;
    code_ = lead.bits;
    low_ = lead.low;
    high_ = lead.high;
  }
}

}  // namespace grimbo
