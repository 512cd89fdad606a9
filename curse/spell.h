// The spell screen of a curse: the victim's name and alias, then the spell
// pronounced in a five-second animation of its syllables.
#pragma once

#include "host/host_services.h"

namespace grimbo {

/// Clears the text area and plays the spell; takes 5000 ms of Pause.
void PronounceSpell(HostServices& host, const UserRecord& victim, bool alias_mode);

}  // namespace grimbo
