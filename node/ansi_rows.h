// AnsiRows: rows of a screen as an ANSI text file shows them, for bulletins
// that another board's viewer prints from the top. Nothing but SGR and line
// ends: no cursor movement, no clearing, so any viewer that knows colour
// draws it as the screen was.
#pragma once

#include <string>

#include "host/screen_model.h"
#include "node/renderer.h"

namespace grimbo {

/// Rows first..last (from 1) of screen, each its glyphs in charset with an
/// SGR wherever the colour changes, blanks on black at its end left off,
/// and CR LF after it. The text begins from SGR 0 and ends in it.
std::string AnsiRows(const ScreenModel& screen, int first, int last, const RenderOptions& options);

}  // namespace grimbo
