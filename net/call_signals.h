// The signals of a call process: SIGTERM or SIGINT from the server means the
// board is going down, and the call's line reports it as gone, so the node
// host ends the module (its clean-up runs, the limits are stored) and the
// caller is told. Installed once, at the start of the process.
#pragma once

namespace grimbo {

void InstallCallSignals();
/// True once the board started going down.
bool BoardGoingDown();

}  // namespace grimbo
