// Colour-code text: "@X" and two hex digits inside a text select the colour
// of what follows. Every screen text of the modules goes out through here.
#pragma once

#include <string_view>

#include "host/host_services.h"

namespace grimbo {

/// Writes text at the cursor, turning each colour code into SetColour.
/// "@" before any other character is dropped and that character written.
/// The colour is never restored: callers rely on the last code staying.
void ColourText(HostServices& host, std::string_view text);

/// ColourText, then a line end.
void ColourLine(HostServices& host, std::string_view text);

/// Cuts a zero-terminated line at its first CR or LF (each becomes a zero).
void StripLineEnd(char* text);

/// The continue prompt at the cursor, a wait for Enter, then waiting keys
/// are discarded.
void ContinuePrompt(HostServices& host);

}  // namespace grimbo
