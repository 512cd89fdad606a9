// GRIMBO's intro frame: the banner, the doll in the left box, the empty
// right box whose interior is the text area of every GRIMBO screen, and the
// cursor-key hint on row 22.
#include "curse/intro_frame.h"

#include <string_view>

#include "common/colour_text.h"
#include "common/screen_texts.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

// Rows 4 to 23 right of the doll, from column 26. 0x1E and 0x1F are the up
// and down triangles of the key hint.
// clang-format off
constexpr std::string_view kRightBoxLines[] = {
    "  @X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄"_cp437,
    "  @X0F█@X7F▓▓▒▒░░@X07████████████████████████████████████████@X78░░▒▒▓▓@X08█"_cp437,
    "  @X0F█@X7F▒▒@X08█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@X0F█@X78▒▒@X08█"_cp437,
    "  @X0F█@X7F░░@X08█                                              @X0F█@X78░░@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X07██@X08█                                              @X0F█@X07██@X08█"_cp437,
    "  @X0F█@X78░░@X08█                                              @X0F█@X7F░░@X08█"_cp437,
    "  @X0F█@X78▒▒@X08█@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█@X7F▒▒@X08█"_cp437,
    "  @X0F█@X78▓▓▒▒░░            @X7E\x1e@X78/@X7E8 @X70Up  @X7E\x1f@X78/@X7E2 @X70Down            @X7F░░▒▒▓▓@X08█"_cp437,
    "  @X0F▀@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437,
};
// clang-format on

}  // namespace

void DrawIntroFrame(HostServices& host) {
  DrawBanner(host);
  for (std::size_t row = 0; row < kDollLines.size(); ++row) {
    ColourText(host, kDollLines[row]);
    ColourLine(host, kRightBoxLines[row]);
  }
}

void ClearTextArea(HostServices& host) {
  host.SetColour(0x07);
  for (int row = 9; row <= 20; ++row) {
    host.GotoXY(31, row);
    host.Printf("%44s", "");
  }
}

}  // namespace grimbo
