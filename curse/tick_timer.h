// TickTimer: a stopwatch on the host's tick count (54.925 ms a tick).
#pragma once

#include <cstdint>

#include "host/host_services.h"

namespace grimbo {

class TickTimer {
 public:
  explicit TickTimer(HostServices& host) : host_(host) {}

  void StartTimer();
  void StopTimer();
  /// Ticks since StartTimer, modulo 2^32; while running, moves the stop to now.
  std::uint32_t ElapsedTicks();
  void WaitTicks(std::uint32_t n);

 private:
  HostServices& host_;
  bool running_ = false;
  std::uint32_t start_ = 0;
  std::uint32_t stop_ = 0;
};

}  // namespace grimbo
