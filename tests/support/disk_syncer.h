// DiskSyncer: another program of the board busy on the same disk, for the
// benchmarks that weigh a caller's latency against it: a child process that
// appends 64 KB blocks to SYNC.DAT in a directory and fdatasyncs after each,
// until the syncer is destroyed (SIGKILL, then reaped).
#pragma once

#include <sys/types.h>

#include <string>

namespace grimbo::testing {

class DiskSyncer {
 public:
  /// Starts the child; throws when it cannot fork.
  explicit DiskSyncer(const std::string& dir);
  ~DiskSyncer();
  DiskSyncer(const DiskSyncer&) = delete;
  DiskSyncer& operator=(const DiskSyncer&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace grimbo::testing
