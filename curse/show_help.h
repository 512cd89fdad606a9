// ShowHelp: the fixed explanation of the game in the text area, next to the
// doll, up to the caller's Enter.
#pragma once

#include "common/activity_publisher.h"
#include "host/host_services.h"

namespace grimbo {

void ShowHelp(HostServices& host, ActivityPublisher& activity);

}  // namespace grimbo
