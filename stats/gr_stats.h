// GR_STATS, the statistics lists; argv[1] begins with V, C or P.
#pragma once

#include "host/host_services.h"

namespace grimbo {

int GrStatsMain(HostServices& host, int argc, char** argv);

}  // namespace grimbo
