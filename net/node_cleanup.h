// What grimbo serve does for a call that died on its node: the modules clear
// USERDOES.<node> and the node's slot of ZEPHOL.ON on their way out, and a
// process killed in a module never got there.
#pragma once

#include <string>

namespace grimbo {

/// Removes USERDOES.<node> and blanks the node's ZEPHOL.ON slot in dir; true
/// when either held something.
bool ClearNodeActivity(const std::string& dir, int node);

}  // namespace grimbo
