// The test host's fault plan.
#include "tests/support/fault_plan.h"

namespace grimbo::testing {

// Answers each file step with 0 to let it go ahead or with an errno value to make it fail. Before
// counts the step, logs it through the two naming helpers when asked, calls the hook, and decides
// last.
const char* StepName(FileStep step) {
  switch (step) {
    case FileStep::kOpen: return "open";
    case FileStep::kRead: return "read";
    case FileStep::kWrite: return "write";
    case FileStep::kSync: return "fsync";
    case FileStep::kClose: return "close";
    case FileStep::kRename: return "rename";
    case FileStep::kUnlink: return "unlink";
    case FileStep::kTruncate: return "truncate";
    case FileStep::kCommit: return "commit";
    case FileStep::kQuery: return "query";
  }
  return "?";
}

std::string StepFile(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int FaultPlan::Before(FileStep step, std::string_view path) {
  const int n = ++steps;
  if (record) trace.push_back(std::string(StepName(step)) + " " + StepFile(path));
  // The settings below are read after the hook, so a hook that changes fail_at or disk_full
  // already affects this step.
  if (on_step) on_step(n, step, path);
  if (disk_full) {
    const bool needs_room = step == FileStep::kWrite || step == FileStep::kSync ||
                            step == FileStep::kTruncate || step == FileStep::kCommit;
    // With fail_at 3 and a read as step 3, the read passes and a write as step 4 gets ENOSPC.
    return fail_at > 0 && n >= fail_at && needs_room ? ENOSPC : 0;
  }
  if (fail_at > 0 && (n == fail_at || (persistent && n > fail_at))) return fail_errno;
  return 0;
}

}  // namespace grimbo::testing
