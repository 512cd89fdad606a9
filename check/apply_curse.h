// ApplyCurse: one curse notice for the caller who logs in, and its damage.
#pragma once

#include "check/check_run.h"
#include "common/curse_record.h"

namespace grimbo {

/// Shows the notice with the doll and the pin, takes the damage (never
/// below MinTime minutes) and has the host store it together with the
/// rewrite's mark for this record, logs it and waits for Enter. When the
/// store failed nothing is taken and the notice is cleared away: on kFailed
/// the record must stay pending, on kUnsettled only the next holder of the
/// busy flag can tell. The part must be a body part.
/// Without wait_for_enter (shared play, inside the check's step under the
/// busy flag) all of it but the wait, so no other node waits while the
/// caller reads: ShowTakenCurse shows the notice again after the step.
StoreResult ApplyCurse(CheckRun& check, const CurseRecord& record, bool wait_for_enter = true);
/// Shared play, after the step: the notice of a curse whose damage is taken,
/// and the wait for Enter.
void ShowTakenCurse(CheckRun& check, const CurseRecord& record);

}  // namespace grimbo
