// FaultPlan: the test host's answer to every file step and store of the
// modules (FileFaults). It counts the steps; step fail_at (from 1) fails with
// fail_errno, and with persistent every step after it too (or, for a full
// disk, every step that needs room); on_step sees every step before it runs
// (a crash test ends the process there).
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_faults.h"

namespace grimbo::testing {

const char* StepName(FileStep step);
/// The file a step names, without its directory.
std::string StepFile(std::string_view path);

class FaultPlan : public FileFaults {
 public:
  int Before(FileStep step, std::string_view path) override;
  void FlagTaken(std::int64_t waited_us) override {
    if (on_flag_taken) on_flag_taken(waited_us);
  }

  int steps = 0;    ///< steps seen so far
  int fail_at = 0;  ///< 0: none fails
  int fail_errno = EIO;
  bool persistent = false;
  /// A full disk from fail_at on: every step that needs room (write, sync,
  /// truncate, commit) fails with ENOSPC; reads, renames and unlinks go on.
  bool disk_full = false;
  /// Called with the number (from 1), kind and file of each step.
  std::function<void(int, FileStep, std::string_view)> on_step;
  /// Each wait of a shared-play step for the busy flag, in microseconds.
  std::function<void(std::int64_t)> on_flag_taken;
  /// "open GRIMBO.CRS" for each step, in order, when record is set.
  bool record = false;
  std::vector<std::string> trace;
};

}  // namespace grimbo::testing
