// One # HELP and # TYPE line per metric, then its samples, labels quoted.
#include "net/server_metrics.h"

namespace grimbo {
namespace {

// MetricsText reads this with the index it uses for m.refused, which is filled by the value of
// Refusal, so the names must stand in that enum's order. A new reason needs kRefusals raised and a
// name here; one left out would still compile, as a null pointer.
constexpr const char* kRefusalNames[kRefusals] = {
    "going_down",  "locked_out", "address_full", "logons_full", "busy",
    "not_allowed", "web_caps",   "sign_ups",     "banned",
};

void Head(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// name comes with its labels already in it, and the sample must follow the Head of its metric.
void Sample(std::string& out, const std::string& name, std::int64_t value) {
  out += name + " " + std::to_string(value) + "\n";
}

}  // namespace

// Each counter is read on its own, not all at one moment, so a call that starts meanwhile may be
// in calls_total and not yet in calls_active.
std::string MetricsText(const ServerMetrics& m, std::int64_t curses_placed) {
  std::string out;
  Head(out, "grimbo_calls_active", "gauge", "Calls on now, logged on or logging on.");
  for (const CallProtocolName& p : kCallProtocols)
    Sample(out, "grimbo_calls_active{protocol=\"" + std::string(p.name) + "\"}",
           m.calls_active[static_cast<std::size_t>(p.protocol)]);
  Head(out, "grimbo_calls_total", "counter", "Calls started since the server started.");
  // Every protocol gets a sample, zero included; the counter is found by the protocol's enum
  // value, not by its place in kCallProtocols.
  for (const CallProtocolName& p : kCallProtocols)
    Sample(out, "grimbo_calls_total{protocol=\"" + std::string(p.name) + "\"}",
           m.calls_total[static_cast<std::size_t>(p.protocol)]);
  Head(out, "grimbo_logon_failures_total", "counter", "Failed logons: wrong or no password.");
  Sample(out, "grimbo_logon_failures_total", m.logon_failures);
  Head(out, "grimbo_refused_total", "counter", "Connections and calls turned away, by reason.");
  for (std::size_t i = 0; i < kRefusals; ++i)
    Sample(out, std::string("grimbo_refused_total{reason=\"") + kRefusalNames[i] + "\"}",
           m.refused[i]);
  Head(out, "grimbo_nodes", "gauge", "Nodes of the board.");
  Sample(out, "grimbo_nodes", m.nodes);
  Head(out, "grimbo_nodes_busy", "gauge", "Nodes with a caller on them.");
  Sample(out, "grimbo_nodes_busy", m.nodes_busy);
  Head(out, "grimbo_curses_placed_total", "counter", "Curses placed on the board, ever.");
  Sample(out, "grimbo_curses_placed_total", curses_placed);
  Head(out, "grimbo_signups_total", "counter", "New users signed up over the network.");
  Sample(out, "grimbo_signups_total", m.sign_ups);
  return out;
}

}  // namespace grimbo
