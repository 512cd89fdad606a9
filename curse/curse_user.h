// CurseUser: the "Curse a user" entry of the main menu: ask for a name,
// search the users, confirm a victim, refuse protected users, PlaceCurse.
#pragma once

#include "curse/grimbo_run.h"

namespace grimbo {

void CurseUser(GrimboRun& run);

}  // namespace grimbo
