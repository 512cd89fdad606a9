// BOARD.INI to CallSetup, and the modules of a call in their order.
#include "node/board_call.h"

#include <algorithm>

#include "host/ascii_case.h"

namespace grimbo {

CallSetup CallSetupOf(const std::string& dir, const BoardSettings& settings, int node) {
  CallSetup setup;
  setup.dir = dir;
  setup.node = node;
  setup.node_count = settings.nodes;
  setup.idle_minutes = settings.idle_minutes;
  setup.fuzzy_rate = settings.fuzzy_rate;
  setup.write_stall = std::chrono::seconds(settings.stall_seconds);
  return setup;
}

void RunBoardCall(NodeHost& host, const std::string& user, const std::string& on_note,
                  const std::string& module) {
  host.LogLine(0, "Host : " + user + " logged on" + on_note);
  // Every logon meets GR_CHECK first, a far board's xtrn=GRIMBO too, so no
  // way in passes a pending curse by.
  if (host.RunModule("GR_CHECK", {}) && !EqualIgnoringCase(module, "gr_check"))
    host.RunModule(module.empty() ? "GRIMBO" : module, {});
  host.LogLine(0, "Host : " + user + " logged off, " +
                      std::to_string(std::max(0, host.TimeLeft())) + " minutes left today" +
                      (host.ended().empty() ? "" : " (" + host.ended() + ")"));
}

}  // namespace grimbo
