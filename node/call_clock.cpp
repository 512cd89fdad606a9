// Whole minutes since the start, and ticks since the clock's epoch.
#include "node/call_clock.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace grimbo {

CallClock::CallClock(int minutes_left, Now now)
    : now_(std::move(now)), start_(now_()), last_key_(start_), minutes_(minutes_left) {}

int CallClock::TimeLeft() const {
  const auto used = std::chrono::duration_cast<std::chrono::minutes>(now_() - start_).count();
  return static_cast<int>(std::clamp<std::int64_t>(minutes_ - used, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

void CallClock::AdjustTime(int minutes) {
  // Kept far inside int64 so a stream of adjustments can never overflow.
  minutes_ =
      std::clamp<std::int64_t>(minutes_ + minutes, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
}

std::chrono::milliseconds CallClock::UntilLimit(std::chrono::minutes idle_limit) const {
  using std::chrono::milliseconds;
  const TimePoint now = now_();
  // A minute is taken when it has passed whole: the time is up at the start
  // plus the minutes left. Both are kept within a day, far from overflow.
  const auto day = std::chrono::minutes(24 * 60);
  const auto minutes = std::chrono::minutes(std::clamp<std::int64_t>(minutes_, 0, day.count()));
  const TimePoint end = std::min(last_key_ + std::min(idle_limit, day), start_ + minutes);
  if (end <= now) return milliseconds(0);
  return std::min(std::chrono::ceil<milliseconds>(end - now), kLongestWait);
}

std::uint32_t CallClock::TickCount() const {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now_().time_since_epoch());
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(us.count()) / 54925);
}

}  // namespace grimbo
