// Fuzzes the renderer: any sequence of writes, moves and colours on the
// screen model, rendered frame by frame into a real terminal emulator, must
// leave that terminal showing exactly the model (no byte of text obeyed as
// a control sequence, no lost or stale cell).
#include <cstdint>
#include <cstdlib>

#include "host/cp437.h"
#include "host/screen_model.h"
#include "node/renderer.h"
#include "tests/support/vterm_screen.h"

namespace {

// In raw CP437 the bytes outside ASCII go out as they are, for BBS terminals
// that draw them; the emulator here is no CP437 terminal (it obeys 0x80-0x9F
// as C1 controls, some of which swallow what follows), so a CP437 run is
// only checked when every byte it drew was ASCII.
bool Ascii(std::uint8_t b) {
  return (b >= 0x20 && b < 0x7F) || b == 0x06 || b == 0x07 || b == 0x09 || b == 0x0A || b == 0x0C ||
         b == 0x0D;
}

void Check(const grimbo::ScreenModel& model, const grimbo::testing::VtermScreen& term) {
  for (int row = 1; row <= grimbo::ScreenModel::kRows; ++row) {
    for (int column = 1; column <= grimbo::ScreenModel::kColumns; ++column) {
      if (row == grimbo::ScreenModel::kRows && column == grimbo::ScreenModel::kColumns) continue;
      const grimbo::Cell& want = model.At(column, row);
      const grimbo::testing::TermCell got = term.At(column, row);
      if (got.code != grimbo::kCp437ToUnicode[want.ch]) std::abort();
      if (got.attr != want.attr) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  grimbo::Renderer renderer(
      {utf8 ? grimbo::Charset::kUtf8 : grimbo::Charset::kCp437, (data[0] & 2) != 0});
  grimbo::testing::VtermScreen term(utf8);
  grimbo::ScreenModel model;
  bool ascii = true;
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = data[i];
    // A few bytes steer; the rest is text, control bytes included.
    if (b == 0xF0 && i + 2 < size) {
      model.GotoXY(data[i + 1] % 82, data[i + 2] % 27);
      i += 2;
    } else if (b == 0xF1 && i + 1 < size) {
      model.SetColour(data[++i]);
    } else if (b == 0xF2) {
      term.Feed(renderer.Render(model));
    } else {
      ascii = ascii && Ascii(b);
      model.Put(b);
    }
  }
  term.Feed(renderer.Render(model));
  if (!(data[0] & 2) && (utf8 || ascii))
    Check(model, term);  // blink and bright background read back alike
  return 0;
}
