// ServerMetrics: what grimbo serve counts of itself for /metrics (the
// Prometheus text format) and /healthz. The counters are atomics because
// the loop that takes calls writes them and the web's page thread reads
// them; nothing else is shared.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/call_protocol.h"

namespace grimbo {

/// Why a connection or a call was turned away, as grimbo_refused_total's
/// reason label.
enum class Refusal {
  kGoingDown,
  kLockedOut,
  kAddressFull,
  kLogonsFull,
  kBusy,
  kNotAllowed,  ///< an RLogin address RloginAllow does not list
  kWebCaps,     ///< over the caps of open web connections
  kSignUps,     ///< an address that had its sign-ups this hour
  kBanned,      ///< an address of the ban list
};
inline constexpr std::size_t kRefusals = 9;
inline constexpr std::size_t kProtocols = std::size(kCallProtocols);

struct ServerMetrics {
  std::array<std::atomic<std::int64_t>, kProtocols> calls_active{};
  std::array<std::atomic<std::int64_t>, kProtocols> calls_total{};
  std::array<std::atomic<std::int64_t>, kRefusals> refused{};
  std::atomic<std::int64_t> logon_failures{0};
  std::atomic<std::int64_t> sign_ups{0};
  std::atomic<std::int64_t> nodes_busy{0};
  std::atomic<int> nodes{0};
  std::atomic<int> listeners_down{0};  ///< listeners that should be up and are not

  void Refused(Refusal why) { ++refused[static_cast<std::size_t>(why)]; }
  void CallStarted(CallProtocol p) {
    ++calls_active[static_cast<std::size_t>(p)];
    ++calls_total[static_cast<std::size_t>(p)];
  }
  void CallEnded(CallProtocol p) { --calls_active[static_cast<std::size_t>(p)]; }
};

/// The metrics in the Prometheus text exposition format; curses_placed is
/// the count of the board's curse history.
std::string MetricsText(const ServerMetrics& metrics, std::int64_t curses_placed);

}  // namespace grimbo
