// GRIMBO's main menu: six entries in the text area, chosen with a bar moved
// by cursor keys (or 8/A/a up, 2/Z/z down) and started with Enter.
#pragma once

#include <array>
#include <string_view>

#include "curse/grimbo_run.h"
#include "host/host_services.h"

namespace grimbo {

/// The six entries, 16 columns each: curse, the three statistics, help, exit.
inline constexpr std::array<std::string_view, 6> kMenuLabels = {
    "  Curse a user  ", "  Victim Stats  ", "  Curser Stats  ",
    "Curse Type Stats", "      Help      ", "      Exit      ",
};

/// The title box on row 7, the labels on rows 11 to 16 in 0x07 and the
/// credit line on row 19.
void DrawMainMenu(HostServices& host);

/// Runs the menu from the first entry until the caller chooses Exit.
void RunMainMenu(GrimboRun& run);

}  // namespace grimbo
