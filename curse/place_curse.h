// PlaceCurse: the pin choice on the doll, the spell, the storing of the
// CurseRecord and the payment, for the victim that CurseUser confirmed.
#pragma once

#include "curse/grimbo_run.h"
#include "host/host_services.h"

namespace grimbo {

/// On return the pin mark of the last selected part is still on the doll and
/// the text area holds the last message; CurseUser's closing removes both.
void PlaceCurse(GrimboRun& run, const UserRecord& victim);

}  // namespace grimbo
