// The grimbo command's errors, seen on a terminal: one clear line and a
// non-zero exit status.
#include <gtest/gtest.h>

#include "tests/support/pty_session.h"

namespace grimbo::testing {
namespace {

TEST(CommandLine, UnknownCommandIsOneLineAndFails) {
  PtySession call({"frobnicate"});
  EXPECT_NE(call.WaitForExit(), 0);
  EXPECT_TRUE(call.screen().Shows("grimbo: ")) << call.screen().Text();
  EXPECT_EQ(call.screen().RowText(2).find_first_not_of(' '), std::string::npos)
      << call.screen().Text();
}

}  // namespace
}  // namespace grimbo::testing
