// KbLeftToday: the KB the caller may still download today, which GRIMBO
// holds a curse's price against.
#pragma once

#include <cstdint>

#include "host/host_services.h"

namespace grimbo {

/// The first limits entry of the caller's level: its KB per day less the KB
/// downloaded today; 0 if the table has no entry for the level.
std::int32_t KbLeftToday(const HostData& data);

}  // namespace grimbo
