// What the tests of GRIMBO's start, menu and way out share: a whole run on
// the scripted host, and the node slot read back (the menu bar is read by
// tests/support/menu_bar.h).
#pragma once

#include <string>

#include "common/activity_files.h"
#include "curse/grimbo_main.h"
#include "tests/support/menu_bar.h"
#include "tests/support/test_host.h"

namespace grimbo::testing {

/// Runs GRIMBO to its end; true when the host ended it (the script ran out).
inline bool RunGrimboModule(TestHost& host) {
  try {
    GrimboMain(host, 0, nullptr);
    return false;
  } catch (const ModuleEnded&) {
    return true;
  }
}

/// The 31 bytes of a node's slot in ZEPHOL.ON, empty when the file lacks it.
inline std::string SlotOf(const TestHost& host, int node) {
  const NodeSlots slots = ReadNodeSlots(host.PathOf(kNodeSlotsFile));
  const std::string_view slot = slots.Slot(node);
  return slot.size() == kNodeSlotSize ? std::string(slot) : std::string();
}

/// A slot holding text.
inline std::string SlotText(const std::string& text) {
  std::string slot = text;
  slot.resize(kNodeSlotSize, '\0');
  return slot;
}

}  // namespace grimbo::testing
