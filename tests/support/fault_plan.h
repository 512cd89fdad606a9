// FaultPlan: the test host's answer to every file step and store of the
// modules (FileFaults). It counts the steps; step fail_at (from 1) fails with
// fail_errno, and with persistent every step after it too; on_step sees every
// step before it runs (a crash test ends the process there).
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_faults.h"

namespace grimbo::testing {

const char* StepName(FileStep step);

class FaultPlan : public FileFaults {
 public:
  int Before(FileStep step, std::string_view path) override;

  int steps = 0;    ///< steps seen so far
  int fail_at = 0;  ///< 0: none fails
  int fail_errno = EIO;
  bool persistent = false;
  /// Called with the number (from 1), kind and file of each step.
  std::function<void(int, FileStep, std::string_view)> on_step;
  /// "open GRIMBO.CRS" for each step, in order, when record is set.
  bool record = false;
  std::vector<std::string> trace;
};

}  // namespace grimbo::testing
