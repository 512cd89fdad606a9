// The wait for the busy flag: a look at the flag's lock (no file made or
// changed), then a pause that grows from 1 ms to 4 ms, so a waiter costs
// next to no CPU and comes in soon after a step of a few milliseconds ends.
#include "common/step_flag.h"

#include <algorithm>
#include <chrono>

#include "common/data_paths.h"
#include "common/file_ops.h"
#include "common/module_log.h"

namespace grimbo {
namespace {

constexpr std::uint32_t kFirstPauseMs = 1;
constexpr std::uint32_t kLongestPauseMs = 4;
constexpr double kMsPerTick = 54.925;

}  // namespace

BusyResult TakeForStep(HostServices& host, BusyFlag& flag, std::string_view log_prefix,
                       std::uint32_t wait_ms) {
  const auto began = std::chrono::steady_clock::now();
  const std::uint32_t first_tick = host.TickCount();
  std::uint32_t pause = kFirstPauseMs, paused = 0;
  BusyResult result = flag.Take();
  // Both the host's clock and the pauses count: a clock of 55 ms ticks says
  // little about a wait of a few milliseconds.
  while (result == BusyResult::kBusy &&
         std::max<double>(paused, (host.TickCount() - first_tick) * kMsPerTick) < wait_ms) {
    host.PauseForOtherNode(pause);
    paused += pause;
    pause = std::min(pause * 2, kLongestPauseMs);
    if (!flag.HeldByAnother()) result = flag.Take();
  }
  if (result == BusyResult::kTakenOver)
    host.LogLine(0, LogText(log_prefix, "Busy flag left by a node that is gone -> taken over"));
  if (Holds(result))
    if (FileFaults* faults = host.Faults())
      faults->FlagTaken(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - began)
                            .count());
  return result;
}

bool StepLeft(HostServices& host) {
  return FileOps::Exists(DataPath(host, kPlaceJournalFile)) ||
         FileOps::Exists(DataPath(host, kCheckJournalFile)) ||
         FileOps::Exists(DataPath(host, kCheckCopyFile));
}

}  // namespace grimbo
