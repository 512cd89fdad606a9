// A power cut or a kernel crash at every point of a logon check, a
// placement (on fresh and on existing files) and a recovery, under each
// model of what the disk keeps, and after an I/O error or a full disk at
// each of USERS.DB's own steps: the next run leaves every curse applied
// once and every placement all or nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/power_cut.h"

namespace grimbo::testing {
namespace {

std::uint32_t Seed() {
  const char* given = std::getenv("GRIMBO_POWER_SEED");
  const std::uint32_t seed =
      given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 1;
  std::printf("power-cut states drawn with GRIMBO_POWER_SEED=%u\n", seed);
  return seed;
}

std::string Report(const PowerCutFigures& f) {
  std::string text = std::to_string(f.breaking) + " of " + std::to_string(f.states) +
                     " states at " + std::to_string(f.points) + " points break:\n";
  for (const auto& [model, n] : f.breaking_by_model)
    text += std::string("  ") + ModelName(model) + ": " + std::to_string(n) + "\n";
  for (const std::string& p : f.problems) text += "  " + p + "\n";
  return text;
}

class PowerCutTest : public ::testing::TestWithParam<CrashScenario> {};

TEST_P(PowerCutTest, EveryCrashStateRecovers) {
  PowerCutRun run;
  run.scenario = GetParam();
  run.seed = Seed();
  const PowerCutFigures f = RunPowerCuts(run);
  std::printf("%s: %s", ScenarioName(run.scenario), Report(f).c_str());
  EXPECT_GT(f.points, 10);
  EXPECT_EQ(f.breaking, 0) << ScenarioName(run.scenario) << ": " << Report(f);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCutTest,
                         ::testing::Values(CrashScenario::kCheckTwoCurses, CrashScenario::kPlaceOne,
                                           CrashScenario::kPlaceBesideOthers,
                                           CrashScenario::kRecoverCheck));

/// An I/O error at each sync of USERS.DB-wal and a full disk at the first
/// write of each commit, the process going on and the crash coming at any
/// point after.
class PowerCutAfterErrorTest : public ::testing::TestWithParam<CrashScenario> {};

TEST_P(PowerCutAfterErrorTest, EachWalSyncAndCommitFailingThenACrash) {
  const CrashScenario scenario = GetParam();
  const std::uint32_t seed = Seed();
  PowerCutFigures all;
  int runs = 0;
  bool in_commit = false;
  for (const ActStep& step : ActSteps(scenario)) {
    // Each sync of the WAL, and the first write of each commit (where a
    // disk fills); bench/power_cut_bench fails every step.
    const bool wal_write = step.file.ends_with("-wal") && step.step == FileStep::kWrite;
    const bool first_write = wal_write && !in_commit;
    in_commit = wal_write;
    if (!first_write && !(step.file.ends_with("-wal") && step.step == FileStep::kSync)) continue;
    PowerCutRun run;
    run.scenario = scenario;
    run.fail_at = step.number;
    run.fail_errno = step.step == FileStep::kWrite ? ENOSPC : EIO;
    run.per_point = 4;
    run.seed = seed;
    const PowerCutFigures f = RunPowerCuts(run);
    ++runs;
    all.points += f.points;
    all.states += f.states;
    all.breaking += f.breaking;
    for (const auto& [model, n] : f.breaking_by_model) all.breaking_by_model[model] += n;
    EXPECT_EQ(f.breaking, 0) << ScenarioName(scenario) << ", step " << step.number << " ("
                             << StepName(step.step) << " " << step.file
                             << ") failing: " << Report(f);
  }
  std::printf("%s, %d runs with a failing step: %s", ScenarioName(scenario), runs,
              Report(all).c_str());
  EXPECT_GT(runs, 3);
}

INSTANTIATE_TEST_SUITE_P(Acts, PowerCutAfterErrorTest,
                         ::testing::Values(CrashScenario::kCheckTwoCurses,
                                           CrashScenario::kPlaceOne));

}  // namespace
}  // namespace grimbo::testing
