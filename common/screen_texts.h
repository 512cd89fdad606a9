// The screen constants several modules share: the banner, the continue prompt
// text, the doll of the curse notice and the cells of the six pin marks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/body_part.h"
#include "host/cp437.h"
#include "host/host_services.h"

namespace grimbo {

inline constexpr auto kBannerRule =
    "@X08··──@X05──@X0D─────────@X05──@X08──·· ··──@X05──@X0D───────────────────────@X05──@X08──·· ··──@X05──@X0D─────────@X05──@X08──··"_cp437;
inline constexpr auto kBannerLogo =
    "  @X03[@X0BKVB@X03] @X0FP@X07roductions                @X0FG @X07r @X08i @X0FM @X07b @X08o               @X0BP@X03EX @X0BV@X03ersion @X0B3@X03.@X0B1"_cp437;

/// 39 visible characters; leaves the colour at 0x05.
inline constexpr auto kContinuePromptText =
    "@X05·─-@X0D── @X8C∙ @X0FH@X07it @X03[@X0BENTER@X03] @X0Ft@X07o @X0Fc@X07ontinue @X8C∙ @X0D─-@X05──·"_cp437;

/// Printf("\a\f"), then the banner on rows 1 to 3; the next output begins on row 4.
void DrawBanner(HostServices& host);

struct PinMark {
  int column;
  int row;
  std::uint8_t attr;
};

/// The doll cell of each body part's pin mark ("/" in attr; a blank removes it).
inline constexpr std::array<PinMark, kPartCount> kPinMarks = {{
    {12, 8, 0xEF},   // Head
    {17, 12, 0xCF},  // Arm
    {14, 11, 0xCF},  // Heart
    {12, 14, 0x9F},  // Groin
    {14, 16, 0x9F},  // Knee
    {17, 19, 0x8F},  // Foot
}};

/// Draws the pin mark of part ("/") or removes it (a blank).
void DrawPinMark(HostServices& host, int part, bool on);

}  // namespace grimbo
