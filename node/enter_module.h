// ENTER, the host's own module for EnterPEX: the continue prompt on the line
// below the cursor, from column 21 so that it stands in the middle, and a
// wait for Enter. The statistics lists run it to hold the list in view.
#pragma once

#include "host/host_services.h"

namespace grimbo {

int EnterMain(HostServices& host, int argc, char** argv);

}  // namespace grimbo
