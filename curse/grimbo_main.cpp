// Entry stub until the module is built.
#include "curse/grimbo_main.h"

namespace grimbo {

int GrimboMain(HostServices& /*host*/, int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace grimbo
