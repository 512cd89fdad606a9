// RecoverCurseFiles: what the next holder of the busy flag does first, in
// GRIMBO and in GR_CHECK alike, before it reads or changes a record file:
// a step that a node left unfinished (it was killed, the power went, a file
// operation failed) is finished or undone by its journal and by the marks
// that USERS.DB holds for it.
//
// - GRIMBO.PLC, a placement: its payment is stored with its mark, so the
//   curse is complete and the journal goes; or it is not, and GRIMBO.CRS and
//   GRIMBO.STF are cut back to the sizes the journal gives: not placed.
// - GRIMBO.JNL, a logon check: in phase "applying" GRIMBO.NEW is written
//   anew from GRIMBO.TMP less the curses whose damage is stored (marked),
//   then the steps of phase "ready" are done (PendingRewrite).
#pragma once

#include <string_view>

#include "host/host_services.h"

namespace grimbo {

/// For the holder of the busy flag. True when the curse files are in order
/// (nothing was left, or it is finished now, logged); false when a step
/// failed (logged once): then no record file may be changed in this run.
bool RecoverCurseFiles(HostServices& host, std::string_view log_prefix);

}  // namespace grimbo
