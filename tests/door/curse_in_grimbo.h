// CurseInGrimbo: a door caller's round through GRIMBO on a pseudo-terminal,
// from the main menu to a curse in the head (the first and cheapest pin) and
// out through Exit, for the door tests that need a curse paid.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/menu_bar.h"
#include "tests/support/pty_session.h"

namespace grimbo::testing {

/// pin_keys are typed at the pin choice before Enter (none: the head).
inline ::testing::AssertionResult CurseInGrimbo(PtySession& call, std::string_view victim,
                                                std::string_view pin_keys = {}) {
  const auto step = [&call](std::string_view text) { return call.WaitForText(text); };
  const auto failed = [&call](std::string_view at) {
    return ::testing::AssertionFailure() << "no \"" << at << "\" on\n" << call.screen().Text();
  };
  if (!step("Grimbo Main Menu")) return failed("Grimbo Main Menu");
  call.Send("\r");
  if (!step("(empty line to abort)")) return failed("(empty line to abort)");
  call.Send(std::string(victim) + "\r");
  if (!step("Curse this person ?")) return failed("Curse this person ?");
  call.Send("y");
  if (!step("Where do you want the pin ?")) return failed("Where do you want the pin ?");
  call.Send(pin_keys);
  call.Send("\r");
  if (!step("Victim has been cursed")) return failed("Victim has been cursed");
  if (!step("Hit [ENTER] to continue")) return failed("Hit [ENTER] to continue");
  call.Send("\r");
  if (!WaitForBar(call, 0)) return failed("the bar on the first menu entry");
  call.Send("\x1b[A\r");  // up to Exit, the last entry
  if (const int status = call.WaitForExit(); status != 0)
    return ::testing::AssertionFailure() << "exit status " << status << " on\n"
                                         << call.screen().Text();
  return ::testing::AssertionSuccess();
}

}  // namespace grimbo::testing
