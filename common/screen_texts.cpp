/*
 * Draws the shared banner and the doll's pin marks through the host's screen calls, with texts,
 * cells and colours from the header's constants.
 */
#include "common/screen_texts.h"

#include "common/colour_text.h"

namespace grimbo {

void DrawBanner(HostServices& host) {
  host.Printf("\a\f");
  ColourLine(host, kBannerRule);
  ColourLine(host, kBannerLogo);
  ColourLine(host, kBannerRule);
}

// part indexes kPinMarks directly: 0 to kPartCount - 1.
void DrawPinMark(HostServices& host, int part, bool on) {
  const PinMark& mark = kPinMarks[static_cast<std::size_t>(part)];
  host.GotoXY(mark.column, mark.row);
  host.SetColour(mark.attr);
  host.PutChar(on ? '/' : ' ');
}

}  // namespace grimbo
