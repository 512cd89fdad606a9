// Every step of GR_CHECK and of GRIMBO's placement, killed, failing or
// meeting a full disk in turn, then the next logon or GRIMBO start: no curse
// lost or applied twice, every placed curse all or nothing, every failure
// logged; one node at a time and in shared play.
#include <gtest/gtest.h>

#include "tests/support/crash_steps.h"

namespace grimbo::testing {
namespace {

struct Case {
  CrashScenario scenario;
  CrashMode mode;
  bool shared = false;  ///< SharedPlay=1
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  static const char* const kNames[] = {"CheckTwoCurses", "PlaceOne", "CopyBesidePending",
                                       "PlaceBesideOthers", "RecoverCheck"};
  static const char* const kModes[] = {"Killed", "Failing", "DiskFull"};
  return std::string(kNames[static_cast<int>(info.param.scenario)]) +
         kModes[static_cast<int>(info.param.mode)] + (info.param.shared ? "Shared" : "");
}

class CrashStepsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CrashStepsTest, NoCurseLostOrDoubledAtAnyStep) {
  const Case c = GetParam();
  const CrashFigures f = RunCrashLoop(c.scenario, c.mode, c.shared);
  std::string problems;
  for (const std::string& p : f.problems) problems += p + "\n";
  EXPECT_TRUE(f.problems.empty()) << ScenarioName(c.scenario) << "\n" << problems;
  EXPECT_GT(f.steps, 10);
  EXPECT_EQ(c.mode == CrashMode::kKill ? f.kills : f.errors, f.steps);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.doubled, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CrashStepsTest,
    ::testing::Values(Case{CrashScenario::kCheckTwoCurses, CrashMode::kKill},
                      Case{CrashScenario::kCheckTwoCurses, CrashMode::kFail},
                      Case{CrashScenario::kPlaceOne, CrashMode::kKill},
                      Case{CrashScenario::kPlaceOne, CrashMode::kFail},
                      Case{CrashScenario::kCopyBesidePending, CrashMode::kKill},
                      Case{CrashScenario::kCopyBesidePending, CrashMode::kFail},
                      Case{CrashScenario::kCheckTwoCurses, CrashMode::kKill, true},
                      Case{CrashScenario::kCheckTwoCurses, CrashMode::kFail, true},
                      Case{CrashScenario::kPlaceOne, CrashMode::kKill, true},
                      Case{CrashScenario::kPlaceOne, CrashMode::kFail, true},
                      Case{CrashScenario::kCheckTwoCurses, CrashMode::kDiskFull},
                      Case{CrashScenario::kPlaceOne, CrashMode::kDiskFull},
                      Case{CrashScenario::kPlaceBesideOthers, CrashMode::kKill},
                      Case{CrashScenario::kRecoverCheck, CrashMode::kKill},
                      Case{CrashScenario::kRecoverCheck, CrashMode::kFail}),
    CaseName);

}  // namespace
}  // namespace grimbo::testing
