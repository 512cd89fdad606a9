// The screen constants several modules share: the banner, the continue prompt
// text, the doll and the cells of the six pin marks on it.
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

/// The doll, rows 4 to 23 from column 1: the left box of GRIMBO's intro frame
/// and of GR_CHECK's curse notice. 25 columns; each line leaves 0x08.
inline constexpr std::array kDollLines = {
    "@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄"_cp437.view(),
    "@X0F█@X7F▓▓▒▒░░@X07█████████@X78░░▒▒▓▓@X08█"_cp437.view(),
    "@X0F█@X7F▒▒@X08█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@X0F█@X78▒▒@X08█"_cp437.view(),
    "@X0F█@X7F░░@X08█      @X0E▄▄▄      @X0F█@X78░░@X08█"_cp437.view(),
    "@X0F█@X07██@X08█     @X6E▀@X60.@X06█@X60.@X6E▀@X06     @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█     @X06▀@X60 - @X06▀     @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█   @X04▄▄█████▄▄   @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█  @X04█████@XCF @X04█████  @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█  @X04█▌███████▐@XCF @X0F  █@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█  @X04█▌███████▐█  @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█  @X04█▌@X01▐█████▌@X04▐█  @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█  @X06▀ @X01███ ███ @X06▀  @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█    @X01███ ███    @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█    @X01███ ███    @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█    @X01███ ███    @X0F█@X07██@X08█"_cp437.view(),
    "@X0F█@X07██@X08█   @X40▀@X4F▀▀▀@X0F @X4F▀▀▀@X40▀@X0F   █@X07██@X08█"_cp437.view(),
    "@X0F█@X78░░@X08█               @X0F█@X7F░░@X08█"_cp437.view(),
    "@X0F█@X78▒▒@X08█@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█@X7F▒▒@X08█"_cp437.view(),
    "@X0F█@X78▓▓▒▒░░@X07█████████@X7F░░▒▒▓▓@X08█"_cp437.view(),
    "@X0F▀@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437.view(),
};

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
