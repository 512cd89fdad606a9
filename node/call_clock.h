// CallClock: the time of one call. Minutes left count down in real time from
// the caller's minutes at the start of the call, AdjustTime moves them, and
// the time since the last key tells when a caller sits idle. The tick count
// of the modules' timers comes from the same monotonic clock.
//
// A minute is taken when it has passed whole, as boards count, so a module
// that asks at once sees the minutes the call began with.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace grimbo {

class CallClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Now = std::function<TimePoint()>;

  explicit CallClock(
      int minutes_left, Now now = [] { return std::chrono::steady_clock::now(); });

  int TimeLeft() const;
  void AdjustTime(int minutes);
  bool TimeUp() const { return TimeLeft() <= 0; }

  /// The call's time now, of the clock it was made with.
  TimePoint Time() const { return now_(); }
  /// A key came in: the caller is not idle.
  void KeyArrived() { last_key_ = now_(); }
  std::chrono::steady_clock::duration IdleFor() const { return now_() - last_key_; }
  /// How long a caller waiting for a key may wait before a limit ends the
  /// call: the idle limit or the end of the time left, whichever comes
  /// first, rounded up to whole milliseconds (0 once one is reached), and
  /// no longer than kLongestWait.
  std::chrono::milliseconds UntilLimit(std::chrono::minutes idle_limit) const;
  static constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(1);

  /// Ticks of 54.925 ms (the PC timer's 18.2 a second) of the monotonic
  /// clock; wraps at 2^32.
  std::uint32_t TickCount() const;

 private:
  Now now_;
  TimePoint start_;
  TimePoint last_key_;
  std::int64_t minutes_;
};

}  // namespace grimbo
