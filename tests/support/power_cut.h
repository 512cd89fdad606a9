// The power-cut runs: a scenario of the crash loop run once in this process
// with every file step recorded (the record files through the fault plan,
// USERS.DB through the SQLite VFS shim), then every state that a crash at
// any of its points leaves under each model (DiskRecorder) written out,
// followed by the next logon or GRIMBO start and audited as the crash loop
// audits. A step of the act may be made to fail first (EIO, ENOSPC), so a
// crash after a failure is covered too.
//
// The SQLite of the runs starts every connection with synchronous=NORMAL,
// as a build with that default would: the user base must ask for FULL.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_faults.h"
#include "tests/support/crash_steps.h"
#include "tests/support/disk_recorder.h"

namespace grimbo::testing {

/// A step of the act as the recorder saw it: its number (from 1), kind and file.
struct ActStep {
  int number = 0;
  FileStep step = FileStep::kOpen;
  std::string file;
};

struct PowerCutRun {
  CrashScenario scenario = CrashScenario::kCheckTwoCurses;
  int fail_at = 0;  ///< the act's step that fails, 0 none
  int fail_errno = EIO;
  std::size_t per_point = 48;  ///< states drawn at most for each point and model
  std::uint32_t seed = 1;
};

struct PowerCutFigures {
  int points = 0;    ///< distinct points of the act
  int states = 0;    ///< distinct crash states audited
  int breaking = 0;  ///< states whose audit found a problem
  std::map<CrashModel, int> breaking_by_model;
  std::vector<std::string> problems;  ///< the first few, with their state
};

/// The steps of the scenario's act, without faults.
std::vector<ActStep> ActSteps(CrashScenario scenario);

PowerCutFigures RunPowerCuts(const PowerCutRun& run);

}  // namespace grimbo::testing
