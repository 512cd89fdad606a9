// TickTimer: start and stop counts on the host's tick count; the differences
// are taken modulo 2^32, so a wrap of the count costs nothing.
#include "curse/tick_timer.h"

namespace grimbo {

void TickTimer::StartTimer() {
  start_ = host_.TickCount();
  running_ = true;
}

void TickTimer::StopTimer() {
  stop_ = host_.TickCount();
  running_ = false;
}

std::uint32_t TickTimer::ElapsedTicks() {
  if (running_) stop_ = host_.TickCount();
  return stop_ - start_;
}

void TickTimer::WaitTicks(std::uint32_t n) {
  StartTimer();
  while (ElapsedTicks() < n) {
  }
}

}  // namespace grimbo
