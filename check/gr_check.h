// GR_CHECK, the logon check: applies the caller's pending curses.
#pragma once

#include "host/host_services.h"

namespace grimbo {

int GrCheckMain(HostServices& host, int argc, char** argv);

}  // namespace grimbo
