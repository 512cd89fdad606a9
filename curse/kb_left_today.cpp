// KbLeftToday from the first entry of the security-limits table for the
// caller's level.
#include "curse/kb_left_today.h"

#include <algorithm>
#include <limits>

namespace grimbo {

std::int32_t KbLeftToday(const HostData& data) {
  for (const SecurityLimit& limit : data.limits) {
    if (limit.security_level != data.user.security_level) continue;
    // In 64 bits and held to 32: a counter near its end must not overflow.
    const std::int64_t left = std::int64_t{limit.kb_per_day} - data.user.kb_downloaded_today;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        left, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  return 0;
}

}  // namespace grimbo
