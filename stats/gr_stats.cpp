// Entry stub until the module is built.
#include "stats/gr_stats.h"

namespace grimbo {

int GrStatsMain(HostServices& /*host*/, int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace grimbo
