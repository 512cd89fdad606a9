// GRIMBO, the interactive curse module.
#pragma once

#include "host/host_services.h"

namespace grimbo {

int GrimboMain(HostServices& host, int argc, char** argv);

}  // namespace grimbo
