// ApplyCurse: one curse notice for the caller who logs in, and its damage.
#pragma once

#include "check/check_run.h"
#include "common/curse_record.h"

namespace grimbo {

/// Shows the notice with the doll and the pin, takes the damage (never
/// below MinTime minutes), logs it and tells the host; the record then
/// leaves the pending curses before the wait for Enter. The part must be a
/// body part, and the rewrite prepared for this record (PrepareApply).
void ApplyCurse(CheckRun& check, const CurseRecord& record);

}  // namespace grimbo
