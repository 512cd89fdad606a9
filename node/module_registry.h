// The module registry behind menu function 60: the names a board knows and
// the entries they start. GRIMBO, GR_CHECK and GR_STATS are the door's
// modules; ENTER is the host's own, the Enter wait that GRIMBO.INI names as
// EnterPEX. A module is only ever found here, by name: nothing is started
// through a shell or from a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host_services.h"

namespace grimbo {

using ModuleEntry = int (*)(HostServices& host, int argc, char** argv);

/// The entry of the named module, letter case ignored; null when unknown.
ModuleEntry FindModule(std::string_view name);

/// The registry's names, for messages.
std::string ModuleNames();

/// Menu-function data split on blanks: the module's name, then its arguments.
std::vector<std::string> SplitWords(std::string_view data);

/// Calls entry with argv = name, then args, as a board starts a module.
int CallModule(ModuleEntry entry, HostServices& host, const std::string& name,
               const std::vector<std::string>& args);

}  // namespace grimbo
