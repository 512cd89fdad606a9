// The bar read from the screen cells.
#include "tests/support/menu_bar.h"

#include <chrono>

namespace grimbo::testing {

// Finds the chosen item by the colour of one cell in each item row, and WaitForBar repeats that
// reading until it matches. A screen caught with two bars or none gives -1, so waiting for a real
// item goes on.
int BarItem(const ScreenModel& screen, int column) {
  int found = -1;
  for (int item = 0; item < kListItems; ++item) {
    if (screen.At(column, kFirstItemRow + item).attr != kBarAttr) continue;
    if (found != -1) return -1;
    found = item;
  }
  return found;
}

bool WaitForBar(PtySession& call, int item, int column) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (BarItem(call.screen().Cp437Screen(), column) != item) {
    if (std::chrono::steady_clock::now() > end) return false;
    call.Settle(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace grimbo::testing
