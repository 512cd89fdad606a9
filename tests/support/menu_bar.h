// The bar of GRIMBO's lists as a caller sees it: the main menu's six items
// and the pin list's six parts stand from row 11 down, and the chosen one is
// drawn yellow on magenta.
#pragma once

#include <cstdint>

#include "host/screen_model.h"
#include "tests/support/pty_session.h"

namespace grimbo::testing {

inline constexpr std::uint8_t kBarAttr = 0x5E;
inline constexpr int kMenuColumn = 44;  ///< the main menu's first bar cell
inline constexpr int kPinColumn = 45;   ///< the pin list's
inline constexpr int kFirstItemRow = 11;
inline constexpr int kListItems = 6;

/// The item (from 0) under the bar of the list at column; -1 when no item,
/// or more than one, is drawn as the bar.
int BarItem(const ScreenModel& screen, int column = kMenuColumn);

/// Reads the call's output until the bar of the list at column stands on
/// item; false after five seconds.
bool WaitForBar(PtySession& call, int item, int column = kMenuColumn);

}  // namespace grimbo::testing
