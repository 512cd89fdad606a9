// The call's minutes, idle time and ticks on a clock the test moves.
#include "node/call_clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace grimbo {
namespace {

using namespace std::chrono_literals;

// Stands in for the real clock, so that minutes pass when a test adds to the time point and the
// limits can be checked to the microsecond. The function handed to CallClock reads this object
// through its address, so the object is declared before the clock and must outlive it. It starts
// at 54925 times 1000000 microseconds, exactly a million ticks, which puts the first tick boundary
// a full tick away.
struct FakeNow {
  CallClock::TimePoint at{std::chrono::microseconds(54925LL * 1000000)};  // on a tick
  CallClock::Now fn() {
    return [this] { return at; };
  }
};

TEST(CallClock, MinutesCountDownWhenTheyHavePassedWhole) {
  FakeNow now;
  CallClock clock(60, now.fn());
  EXPECT_EQ(clock.TimeLeft(), 60);
  now.at += 59999ms;
  EXPECT_EQ(clock.TimeLeft(), 60);
  now.at += 1ms;
  EXPECT_EQ(clock.TimeLeft(), 59);
  clock.AdjustTime(-20);
  EXPECT_EQ(clock.TimeLeft(), 39);
  clock.AdjustTime(5);
  EXPECT_EQ(clock.TimeLeft(), 44);
  EXPECT_FALSE(clock.TimeUp());
  now.at += 44min;
  EXPECT_EQ(clock.TimeLeft(), 0);
  EXPECT_TRUE(clock.TimeUp());
}

TEST(CallClock, AdjustmentsAreBounded) {
  FakeNow now;
  CallClock clock(10, now.fn());
  for (int i = 0; i < 5; ++i) clock.AdjustTime(std::numeric_limits<int>::max());
  EXPECT_EQ(clock.TimeLeft(), std::numeric_limits<int>::max());
  // Twenty steps down outweigh the five up even if those were summed in full, so the result must
  // rest on the lower bound.
  for (int i = 0; i < 20; ++i) clock.AdjustTime(std::numeric_limits<int>::min());
  EXPECT_EQ(clock.TimeLeft(), std::numeric_limits<int>::min());
}

TEST(CallClock, AWaitForAKeyLastsUntilTheFirstLimitReachesAndNoLonger) {
  FakeNow now;
  CallClock clock(3, now.fn());
  EXPECT_EQ(clock.UntilLimit(5min), 3min) << "the time left comes first";
  EXPECT_EQ(clock.UntilLimit(2min), 2min) << "the idle limit comes first";
  now.at += 90s + 250us;
  clock.KeyArrived();
  // 3 min less 90.00025 s leaves 89.99975 s, which becomes 90000 ms; rounded down, the wait would
  // end just before the limit.
  EXPECT_EQ(clock.UntilLimit(5min), 89999ms + 1ms) << "rounded up, never short";
  EXPECT_EQ(clock.UntilLimit(1min), 60s);
  clock.AdjustTime(1000);
  EXPECT_EQ(clock.UntilLimit(10000min), CallClock::kLongestWait);
  // The time left is now far below zero, yet the wait must be 0 and not negative.
  clock.AdjustTime(-2000);
  EXPECT_EQ(clock.UntilLimit(5min), 0ms) << "the time is up";
}

TEST(CallClock, IdleTimeRunsFromTheLastKey) {
  FakeNow now;
  CallClock clock(60, now.fn());
  now.at += 3min;
  EXPECT_EQ(clock.IdleFor(), 3min);
  clock.KeyArrived();
  now.at += 10s;
  EXPECT_EQ(clock.IdleFor(), 10s);
}

TEST(CallClock, TicksAre54925Microseconds) {
  FakeNow now;
  CallClock clock(60, now.fn());
  const std::uint32_t start = clock.TickCount();
  now.at += 54924us;
  EXPECT_EQ(clock.TickCount() - start, 0u);
  now.at += 1us;
  EXPECT_EQ(clock.TickCount() - start, 1u);
  now.at += 9 * 54925us;
  EXPECT_EQ(clock.TickCount() - start, 10u);
}

}  // namespace
}  // namespace grimbo
