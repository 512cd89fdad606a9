// KbLeftToday against a security-limits table: the first entry of the
// caller's level counts, no entry gives 0.
#include "curse/kb_left_today.h"

#include <gtest/gtest.h>

#include <limits>

namespace grimbo {
namespace {

TEST(KbLeftTodayTest, TakesTheFirstEntryOfTheCallersLevel) {
  struct {
    std::int16_t level;
    std::int32_t downloaded;
    std::int32_t left;
  } cases[] = {
      {10, 120, 380},
      {10, 650, -150},
      {5, 0, 100},
      {7, 0, 0},  // no entry for the level
      {10, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
  };
  HostData data;
  data.limits = {{5, 100, 60}, {10, 500, 60}, {10, 900, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.downloaded);
    data.user.security_level = c.level;
    data.user.kb_downloaded_today = c.downloaded;
    EXPECT_EQ(KbLeftToday(data), c.left);
  }
  data.limits.clear();
  EXPECT_EQ(KbLeftToday(data), 0);
}

}  // namespace
}  // namespace grimbo
