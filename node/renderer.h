// Renderer: from the ScreenModel to the bytes a terminal needs, sending only
// the cells that changed since the last frame.
//
// Two charsets: UTF-8 for today's terminal emulators (every CP437 byte as its
// Unicode glyph, 0x01-0x1F included) and raw CP437 for BBS terminals. Colours
// are ANSI SGR; the high bit of an attribute is blink, or with ice a bright
// background. A byte of text is never part of a control sequence: glyphs and
// sequences are written apart, and in raw CP437 every byte that some terminal
// obeys (C0 controls such as ESC, ENQ, SO and CAN, DEL, and 0x80-0x9F, the C1
// controls of an 8-bit terminal) is drawn as a look-alike glyph. A terminal
// that named itself a CP437 terminal reads 0x80-0x9F as the letters they are
// (u with diaeresis, e acute, ...), so it gets them as they are.
// The bottom-right cell is never drawn, since many terminals scroll when it
// is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/screen_model.h"

namespace grimbo {

enum class Charset {
  kUtf8,      ///< UTF-8 glyphs
  kCp437,     ///< raw CP437, look-alikes for 0x80-0x9F: a terminal that named itself nothing
  kCp437Bbs,  ///< raw CP437 with 0x80-0x9F as they are: a terminal that named itself CP437
};

/// Both forms of raw CP437.
constexpr bool RawCp437(Charset charset) { return charset != Charset::kUtf8; }

struct RenderOptions {
  Charset charset = Charset::kUtf8;
  bool ice = false;  ///< bit 7 as bright background instead of blink
};

/// Appends the bytes that show CP437 glyph ch in charset: its UTF-8, or in
/// raw CP437 the byte itself or its look-alike.
void AppendGlyph(std::string& out, std::uint8_t ch, Charset charset);
/// Appends the SGR sequence that turns attribute had_attr (-1: not known)
/// into attr: SGR 0 first when bold or blink must go, or nothing is known.
void AppendSgr(std::string& out, int had_attr, std::uint8_t attr, const RenderOptions& options);
/// A CP437 text (a name) as the caller's terminal draws it, glyph by glyph.
std::string Glyphs(std::string_view cp437, Charset charset);

class Renderer {
 public:
  explicit Renderer(RenderOptions options) : options_(options) {}

  /// What brings the terminal from its last frame to screen; empty when
  /// nothing changed. The first frame clears the terminal.
  std::string Render(const ScreenModel& screen);
  /// What gives the terminal back as it was before the first frame.
  std::string Restore() const;

  const RenderOptions& options() const { return options_; }

 private:
  void Start(std::string& out, const ScreenModel& screen);
  void MoveTo(std::string& out, const ScreenModel& screen, int column, int row);
  void SetAttr(std::string& out, std::uint8_t attr);
  void Glyph(std::string& out, std::uint8_t ch) const;

  RenderOptions options_;
  std::array<Cell, ScreenModel::kColumns * ScreenModel::kRows> shown_{};
  bool known_ = false;
  int column_ = 0;  ///< the terminal's cursor, 0 when not known
  int row_ = 0;
  int attr_ = -1;  ///< the terminal's attribute, -1 when not known
};

}  // namespace grimbo
