// Entry stub until the module is built.
#include "check/gr_check.h"

namespace grimbo {

int GrCheckMain(HostServices& /*host*/, int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace grimbo
