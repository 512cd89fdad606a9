// Many nodes at once on one board, and nodes killed at random moments: no
// curse is lost, none is applied twice, none is placed without its history
// and payment, no record is torn and every refusal for the busy flag is
// logged.
//
// The seed of every random choice is fixed, so a failure repeats; it is
// printed, and GRIMBO_STRESS_SEED gives another. Kills still land at moments
// of real time, so a crash run may differ from the last in where they hit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "tests/support/stress_harness.h"

namespace grimbo::testing {
namespace {

constexpr std::uint64_t kDefaultSeed = 20261224;

std::uint64_t Seed() {
  if (const char* given = std::getenv("GRIMBO_STRESS_SEED"); given && *given)
    return std::strtoull(given, nullptr, 10);
  return kDefaultSeed;
}

StressReport RunAndShow(StressOptions options) {
  options.seed = Seed();
  std::cout << "stress seed " << options.seed << " (GRIMBO_STRESS_SEED=N for another)" << std::endl;
  const StressReport report = RunStress(options);
  std::cout << Describe(report);
  return report;
}

/// What every run holds to: the audit finds nothing, no curse is lost or
/// applied twice or placed without its history, and every refusal is logged.
void ExpectNothingLost(const StressReport& report) {
  EXPECT_TRUE(report.Sound()) << Describe(report);
  EXPECT_EQ(report.lost, 0);
  EXPECT_EQ(report.doubled, 0);
  EXPECT_EQ(report.history_missing, 0);
  EXPECT_EQ(report.refusals, report.refusals_logged);
}

/// Shared play: nodes in GRIMBO placing a curse every round, as many others
/// running their logon checks.
StressOptions SharedPlay(int nodes) {
  StressOptions options;
  options.shared = true;
  options.workers = nodes;
  options.checkers = nodes;
  options.curse_percent = 100;
  return options;
}

TEST(StressTest, EightNodesLoseNoCurseAndApplyNoneTwice) {
  StressOptions options;
  options.workers = 8;
  options.rounds = 50;
  const StressReport report = RunAndShow(options);
  ExpectNothingLost(report);
  EXPECT_EQ(report.rounds, 8 * 50);
  EXPECT_GT(report.curses_placed, 0);
  EXPECT_EQ(report.kills, 0);
  EXPECT_EQ(report.takeovers, 0);
  EXPECT_EQ(report.refusal_lines, report.refusals);
  EXPECT_EQ(report.applications, report.curses_placed);
}

TEST(StressTest, KilledNodesLoseNoCurseAndLeaveNoLock) {
  StressOptions options;
  options.workers = 8;
  options.rounds = 100;
  options.victims = 3;  // several curses wait for each logon
  options.curse_percent = 60;
  options.kill_every_us = 2000;
  options.max_kills = 100;
  options.think_us = 3000;  // most kills of a check land while a notice is read
  const StressReport report = RunAndShow(options);
  ExpectNothingLost(report);
  EXPECT_GT(report.kills, 0);
}

// Shared play: N nodes in GRIMBO placing curses while N others run their
// logon checks, all at once, the busy flag held for each step alone.
TEST(StressTest, SharedPlayEightCursersBesideEightChecksAllGetIn) {
  StressOptions options = SharedPlay(8);
  options.rounds = 12;
  const StressReport report = RunAndShow(options);
  ExpectNothingLost(report);
  EXPECT_EQ(report.rounds, 16 * 12);
  EXPECT_EQ(report.curses_placed, 8 * 12);  // nobody turned away
  EXPECT_EQ(report.curses_paid, 8 * 12);
  EXPECT_EQ(report.refusals, 0);
  EXPECT_EQ(report.applications, report.curses_placed);
  EXPECT_FALSE(report.flag_waits_us.empty());
}

TEST(StressTest, SharedPlayKilledAndFailingNodesLoseNothingAt8And32) {
  for (const int nodes : {8, 32}) {
    SCOPED_TRACE(nodes);
    StressOptions options = SharedPlay(nodes);
    options.rounds = nodes == 8 ? 12 : 3;
    options.victims = 4;
    options.kill_every_us = 3000;
    options.max_kills = 40;
    options.fault_permille = 15;  // about one step in seventy fails with EIO
    const StressReport report = RunAndShow(options);
    ExpectNothingLost(report);
    EXPECT_GT(report.kills, 0);
  }
}

}  // namespace
}  // namespace grimbo::testing
