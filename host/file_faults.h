// FileFaults: where the modules' file steps and the host's stores ask, one
// step at a time, whether to fail. A test host's fault plan answers (make the
// Nth step fail, or end the process there); a board's host has none.
#pragma once

#include <cstdint>
#include <string_view>

namespace grimbo {

/// The kinds of step a fault plan counts.
enum class FileStep {
  kOpen,
  kRead,
  kWrite,
  kSync,
  kClose,
  kRename,
  kUnlink,
  kTruncate,
  kCommit,
  kQuery
};

class FileFaults {
 public:
  virtual ~FileFaults() = default;
  /// Called before the step; 0 lets it run, else the errno it fails with.
  virtual int Before(FileStep step, std::string_view path) = 0;
  /// A step of shared play has the busy flag after waiting so many
  /// microseconds of real time for it: the figures of the stress runs.
  virtual void FlagTaken(std::int64_t /*waited_us*/) {}
};

}  // namespace grimbo
