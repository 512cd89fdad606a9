// The wait of a shared-play step for the busy flag: taken at once when free,
// taken as soon as another node lets it go, given up after the bound with a
// bounded number of pauses (no spinning), and a dead node's flag taken over.
#include "common/step_flag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

TEST(StepFlagTest, AFreeFlagIsTakenWithoutAPause) {
  TestHost host;
  BusyFlag step(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(TakeForStep(host, step, "X : "), BusyResult::kTaken);
  EXPECT_EQ(host.other_node_pauses, 0);
  EXPECT_TRUE(host.log.empty());
}

TEST(StepFlagTest, TheFlagIsTakenSoonAfterTheOtherNodeLetsItGo) {
  TestHost host;
  BusyFlag other(host.PathOf("GRIMBO.BSY"));
  ASSERT_EQ(other.Take(), BusyResult::kTaken);
  host.on_other_node_pause = [&](std::uint32_t waited) {
    if (waited >= 30) other.Release();
  };
  BusyFlag step(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(TakeForStep(host, step, "X : "), BusyResult::kTaken);
  // Pauses of 1, 2, then 4 ms: let go after 31 ms, taken at the next look.
  EXPECT_EQ(host.other_node_pauses, 9);
  EXPECT_EQ(host.other_node_ms, 31u);
  EXPECT_TRUE(step.held());
}

TEST(StepFlagTest, AFlagHeldPastTheBoundIsGivenUpAfterFewPauses) {
  TestHost host;
  BusyFlag other(host.PathOf("GRIMBO.BSY"));
  ASSERT_EQ(other.Take(), BusyResult::kTaken);
  BusyFlag step(host.PathOf("GRIMBO.BSY"));
  const std::uint32_t began = host.now_ms();
  EXPECT_EQ(TakeForStep(host, step, "X : "), BusyResult::kBusy);
  EXPECT_GE(host.now_ms() - began, kStepWaitMs);
  EXPECT_LT(host.now_ms() - began, kStepWaitMs + 10);
  EXPECT_LE(host.other_node_pauses, static_cast<int>(kStepWaitMs / 4 + 3));
  EXPECT_FALSE(step.held());
  EXPECT_TRUE(other.held());
  EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
}

TEST(StepFlagTest, AFlagOfADeadNodeIsTakenOverAndLogged) {
  TestHost host;
  host.WriteFile("GRIMBO.BSY", "");  // nobody holds its lock
  BusyFlag step(host.PathOf("GRIMBO.BSY"));
  EXPECT_EQ(TakeForStep(host, step, "X : "), BusyResult::kTakenOver);
  EXPECT_EQ(host.log,
            std::vector<std::string>{"X : Busy flag left by a node that is gone -> taken over"});
  EXPECT_EQ(host.other_node_pauses, 0);
}

}  // namespace
}  // namespace grimbo
