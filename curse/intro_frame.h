// GRIMBO's intro frame: the banner, the doll in the left box and the blank
// text area in the right box, and the main menu drawn into it.
#pragma once

#include "host/host_services.h"

namespace grimbo {

void DrawIntroFrame(HostServices& host);
/// Blanks rows 9 to 20 of the text area (columns 31 to 74) in 0x07.
void ClearTextArea(HostServices& host);

}  // namespace grimbo
