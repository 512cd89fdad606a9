// The lists read the board's files directly and take no lock: the history
// is only appended to, and a slot is written whole by its own node. Who is
// on comes from ZEPHOL.ON and the server's own CALLERS.ON: two files a
// request, however many nodes the board has.
#include "web/board_lists.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "board/ini_lookup.h"
#include "common/activity_files.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "net/callers_file.h"

namespace grimbo {
namespace {

std::string InDir(const std::string& dir, std::string_view file) {
  return (std::filesystem::path(dir) / file).string();
}

}  // namespace

StatsList CurrentList(const TallyCache& tallies, const std::string& sysdir, StatKey key) {
  return tallies.List(key, StatsRows::kTopTen, InDir(sysdir, kAnonymousFile),
                      [&] { return ReadAnonStr(ReadIniValue, InDir(sysdir, kIniFile)); });
}

std::vector<NodeActivity> CurrentActivity(const std::string& sysdir, int nodes) {
  const NodeSlots slots = ReadNodeSlots(InDir(sysdir, kNodeSlotsFile));
  const std::map<int, NodeCaller> callers = ReadCallersFile(sysdir);
  std::vector<NodeActivity> out;
  for (int node = 1; node <= std::max(nodes, slots.Count()); ++node) {
    std::string text(slots.Text(node));
    const auto caller = callers.find(node);
    // A module that was ended early may leave its record behind a cleared
    // slot: for a node with a call on it, the record is the fallback. Only
    // those nodes' files are opened, so a page costs the same at 4 nodes as
    // at 255; a record with no call on its node is a leftover.
    const bool from_record = text.empty() && caller != callers.end();
    if (from_record)
      text = ReadActivityRecord(InDir(sysdir, ActivityRecordFile(node))).value_or("");
    std::string user = caller == callers.end() ? "" : caller->second.user;
    if (node > nodes && text.empty() && user.empty()) continue;
    out.push_back({node, std::move(user), std::move(text), from_record});
  }
  return out;
}

}  // namespace grimbo
