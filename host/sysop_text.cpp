// A walk over the bytes with a strict UTF-8 reading (no overlong forms, no
// surrogates), so that no disguised C1 character passes as a letter.
#include "host/sysop_text.h"

#include <cstdint>
#include <cstdio>

#include "host/cp437.h"

namespace grimbo {
namespace {

void Escape(std::string& out, std::uint8_t byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out += escaped;
}

/// The length of the well-formed UTF-8 character at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = at(i);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = i + 2; k < i + length; ++k)
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  return length;
}

/// The code point of the well-formed UTF-8 character of length at text[i].
char32_t CodePoint(std::string_view text, std::size_t i, std::size_t length) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  char32_t point = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = i + 1; k < i + length; ++k)
    point = (point << 6) | (static_cast<std::uint8_t>(text[k]) & 0x3F);
  return point;
}

/// Characters that draw nothing but change what the others look like: the
/// bidirectional overrides and isolates (U+202E shows "gol.exe" for
/// "exe.log"), zero-width ones, the soft hyphen, the byte-order mark, the
/// interlinear annotations and the tags.
bool Invisible(char32_t c) {
  return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

}  // namespace

std::string SysopText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      Escape(out, byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += text[i++];
      continue;
    }
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {  // a byte of another charset
      if (byte <= 0x9F)
        Escape(out, byte);
      else
        out += text[i];
      ++i;
      continue;
    }
    const bool hidden = Invisible(CodePoint(text, i, length));
    const bool c1 = byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F;
    for (std::size_t k = i; k < i + length; ++k) {
      if (c1 || hidden)
        Escape(out, static_cast<std::uint8_t>(text[k]));
      else
        out += text[k];
    }
    i += length;
  }
  return out;
}

std::string SysopCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F)
      Escape(out, byte);
    else
      out += Cp437ToUtf8(std::string_view(&c, 1));
  }
  return out;
}

}  // namespace grimbo
