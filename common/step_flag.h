// The busy flag for one step of shared play (GRIMBO.INI SharedPlay=1): many
// nodes run GRIMBO at once, and each holds GRIMBO.BSY only for a step that
// changes the record files (a left journal finished, a curse placed, a logon
// check's rewrite). A node that finds the flag held waits for it, a few
// seconds at most, pausing between looks instead of spinning; a flag held
// past that is a node hung in its step, and the step is not made.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/busy_flag.h"
#include "host/host_services.h"

namespace grimbo {

/// How long a step waits for another node's step, in the host's time.
inline constexpr std::uint32_t kStepWaitMs = 5000;

/// Takes flag, waiting while a live holder has it, at most wait_ms. The log
/// (its line opened by log_prefix) says when a dead node's flag was taken
/// over. The result is Take's; kBusy when the wait ran out.
BusyResult TakeForStep(HostServices& host, BusyFlag& flag, std::string_view log_prefix,
                       std::uint32_t wait_ms = kStepWaitMs);

/// Whether a step is left for the next holder of the flag (a journal).
bool StepLeft(HostServices& host);

}  // namespace grimbo
