// The edges' conversion of UTF-8 text into CP437, the one byte set inside.
//
// A sysop's shell and most terminals speak UTF-8; records, lists and
// screens hold CP437. Only the characters of CP437's upper half (and ASCII)
// are taken: the glyphs a PC draws for 0x01-0x1F and 0x7F would become
// control bytes inside, so they count as lacking. A UTF-8 reading is strict
// (no overlong forms, no surrogates), so no disguised control passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grimbo {

/// The CP437 byte of a character: itself below 0x80, else one of 0x80-0xFF;
/// nullopt when CP437 has no such character.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code);

/// UTF-8 text as CP437 bytes. nullopt when a character has no CP437 byte
/// or a byte is no part of a proper UTF-8 character; then *lacking, when
/// given, holds that character (or "\xHH" for the stray byte) for the one
/// line that refuses it.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::string* lacking = nullptr);

/// True when text is proper UTF-8 holding at least one character beyond ASCII.
bool IsWideUtf8(std::string_view text);

/// A stream of UTF-8 keys, one byte at a time: a character of several bytes
/// is one key. A character CP437 lacks, and a byte that is no part of a
/// proper character, give no key.
class Utf8Keys {
 public:
  /// Takes one byte; appends the CP437 keys it completes.
  void Feed(std::uint8_t byte, std::string& keys);
  /// True while the first bytes of a character are held back.
  bool Holding() const { return need_ > 0; }
  /// Gives up on a character that did not come whole.
  void Drop() { need_ = 0; }

 private:
  char32_t code_ = 0;
  int need_ = 0;             ///< continuation bytes still to come
  std::uint8_t low_ = 0x80;  ///< the range of the next byte (strict reading)
  std::uint8_t high_ = 0xBF;
};

}  // namespace grimbo
