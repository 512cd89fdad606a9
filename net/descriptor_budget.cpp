// The connection cap is the gate's own total unless the limit is tighter.
#include "net/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include "net/connection_gate.h"

namespace grimbo {

DescriptorBudget PlanDescriptors(std::size_t limit, int nodes, std::size_t logons) {
  DescriptorBudget budget;
  budget.limit = limit;
  budget.kept =
      kServerDescriptors + kDescriptorsPerCall * (static_cast<std::size_t>(nodes) + logons);
  // The sizes are unsigned: without the test, a limit below kept would wrap to a huge remainder.
  const std::size_t left = limit > budget.kept ? limit - budget.kept : 0;
  // With 4 nodes and 4 logons kept is 32 + 2 * 8 = 48: a limit of 1024 gives 256 connections, 100
  // gives 52, and 40 gives 8.
  budget.open_connections = std::clamp(left, kFewestConnections, ConnectionGate::kTotal);
  return budget;
}

DescriptorBudget PlanDescriptors(int nodes, std::size_t logons) {
  rlimit r{};
  // Stays at the maximum when the limit is unlimited or unreadable, which plans the gate's full
  // total.
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
    limit = static_cast<std::size_t>(r.rlim_cur);
  return PlanDescriptors(limit, nodes, logons);
}

}  // namespace grimbo
