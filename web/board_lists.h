// The board's lists as the web shows them: the three statistics lists from
// the kept tally, built and anonymised as GR_STATS builds them, and who is
// on which node now from ZEPHOL.ON and USERDOES.<node>.
#pragma once

#include <string>
#include <vector>

#include "stats/stats_list.h"
#include "stats/tally_cache.h"

namespace grimbo {

/// The list by key: the top ten of the tally, names of GRIMBO.ANO as AnonStr.
StatsList CurrentList(const TallyCache& tallies, const std::string& sysdir, StatKey key);

struct NodeActivity {
  int node = 0;
  std::string caller;        ///< the user grimbo serve has on the node; empty: none
  std::string activity;      ///< CP437 bytes of the slot, else of USERDOES
  bool from_record = false;  ///< the slot was cleared: activity is USERDOES.<node>'s
  bool free() const { return caller.empty() && activity.empty(); }
  bool operator==(const NodeActivity&) const = default;
};

/// Every node of the board (and a slot beyond them that says something):
/// the node's slot of ZEPHOL.ON, and the caller grimbo serve has on it;
/// USERDOES.<node> only for a node with a call and a cleared slot. Callers'
/// addresses are the sysop's business (grimbo who), not the page's.
std::vector<NodeActivity> CurrentActivity(const std::string& sysdir, int nodes);

}  // namespace grimbo
