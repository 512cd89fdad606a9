// CP437, the byte set of every screen text.
//
// Screen texts are written in the source as they read on screen (UTF-8) and
// turned into CP437 bytes at compile time with the _cp437 literal; a glyph
// that CP437 lacks stops the build. The renderer uses the same table the
// other way round.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace grimbo {

/// Unicode code point of each CP437 byte, with the glyphs of 0x01-0x1F and
/// 0x7F as a PC shows them. 0x00 shows as a blank.
// clang-format off
inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►',    U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ',    U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',    U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',    U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',    U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',    U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',    U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç',    U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É',    U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á',    U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░',    U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└',    U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨',    U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α',    U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',    U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

namespace cp437_detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

struct Decoded {
  char32_t code;
  std::size_t length;
};

constexpr Decoded DecodeUtf8(const char* s, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1};
  if ((b0 & 0xE0) == 0xC0)
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (s[at + 1] & 0x3F)), 2};
  if ((b0 & 0xF0) == 0xE0)
    return {
        static_cast<char32_t>(((b0 & 0x0F) << 12) | ((s[at + 1] & 0x3F) << 6) | (s[at + 2] & 0x3F)),
        3};
  return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((s[at + 1] & 0x3F) << 12) |
                                ((s[at + 2] & 0x3F) << 6) | (s[at + 3] & 0x3F)),
          4};
}

constexpr unsigned char ToCp437(char32_t code) {
  if (code < 0x80) return static_cast<unsigned char>(code);
  for (int b = 0x80; b < 256; ++b)
    if (kCp437ToUnicode[b] == code) return static_cast<unsigned char>(b);
  for (int b = 1; b < 0x20; ++b)
    if (kCp437ToUnicode[b] == code) return static_cast<unsigned char>(b);
  throw "glyph has no CP437 byte";  // stops the build: not a constant expression
}

template <Utf8Literal S>
constexpr std::size_t Cp437Length() {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < sizeof(S.bytes);) {
    i += DecodeUtf8(S.bytes, i).length;
    ++n;
  }
  return n;
}

}  // namespace cp437_detail

/// A CP437 text made at compile time, zero-terminated.
template <std::size_t N>
struct Cp437Text {
  char bytes[N + 1]{};
  constexpr const char* c_str() const { return bytes; }
  constexpr std::string_view view() const { return {bytes, N}; }
  constexpr operator std::string_view() const { return view(); }
  static constexpr std::size_t size() { return N; }
};

namespace cp437_detail {

template <Utf8Literal S>
constexpr auto Convert() {
  constexpr std::size_t n = Cp437Length<S>();
  Cp437Text<n> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < sizeof(S.bytes);) {
    const auto d = DecodeUtf8(S.bytes, i);
    out.bytes[o++] = static_cast<char>(ToCp437(d.code));
    i += d.length;
  }
  return out;
}

/// One static copy of each text, so views of it may be kept in tables.
template <Utf8Literal S>
inline constexpr auto kText = Convert<S>();

}  // namespace cp437_detail

template <cp437_detail::Utf8Literal S>
consteval const auto& operator""_cp437() {
  return cp437_detail::kText<S>;
}

/// CP437 bytes as UTF-8 text, each byte as its glyph (0x01-0x1F included),
/// so no byte of it can act as a terminal control.
inline std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const char32_t code = kCp437ToUnicode[static_cast<unsigned char>(c)];
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace grimbo
