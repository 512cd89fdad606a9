// How many descriptors grimbo serve may give to connections that are not
// yet calls. The server keeps descriptors for its own files and listeners
// and for every call it may have (on a node or logging on); what is left of
// its limit (RLIMIT_NOFILE) caps the open connections, so a flood of them
// can never take the descriptors a caller's call needs: without that, the
// next accept fails and the board is off the air for everyone.
#pragma once

#include <cstddef>

namespace grimbo {

struct DescriptorBudget {
  std::size_t limit = 0;             ///< the server's descriptor limit
  std::size_t kept = 0;              ///< for its own use and its calls
  std::size_t open_connections = 0;  ///< the cap on connections not yet calls
};

/// The server's own files, listeners, event loop and a call being started.
inline constexpr std::size_t kServerDescriptors = 32;
/// What one call costs the server: its control socket (the caller's socket
/// is the call process's alone), and one to spare.
inline constexpr std::size_t kDescriptorsPerCall = 2;
/// However small the limit, a few connections are let in.
inline constexpr std::size_t kFewestConnections = 8;

/// The budget for a board of nodes nodes under limit descriptors, with
/// logons calls at most logging on besides.
DescriptorBudget PlanDescriptors(std::size_t limit, int nodes, std::size_t logons);

/// The same under the process's own limit.
DescriptorBudget PlanDescriptors(int nodes, std::size_t logons);

}  // namespace grimbo
