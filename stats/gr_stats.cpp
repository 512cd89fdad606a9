// GR_STATS, started by GRIMBO with V, C or P: the most hated people, the most
// active cursers or the most used curses, from GRIMBO.STF. The list stays in
// view while the host runs the EnterPEX module; GR_STATS waits for no key.
#include "stats/gr_stats.h"

#include "common/activity_publisher.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "common/name_list.h"
#include "stats/sort_by_count.h"
#include "stats/stats_screen.h"
#include "stats/tally_records.h"

namespace grimbo {
namespace {

void DiscardWaitingKeys(HostServices& host) {
  while (host.PollKey() != 0) {
  }
}

void Unpublish(ActivityPublisher& activity) {
  activity.SetNodeSlot("");
  activity.RemoveUserDoes();
}

}  // namespace

int GrStatsMain(HostServices& host, int argc, char** argv) {
  ActivityPublisher activity(host);
  activity.SetNodeSlot("Grimbo : Viewing statistics");
  activity.WriteUserDoes("Grimbo : Viewing stats");

  const std::string history = DataPath(host, kHistoryFile);
  const char letter = (argc > 1 && argv != nullptr && argv[1] != nullptr) ? argv[1][0] : '\0';
  const std::optional<StatKey> key = StatKeyOf(letter);
  StatTable table;
  if (key) table = TallyRecords(history, *key);
  if (table.entries.empty()) {
    Unpublish(activity);
    return 0;
  }

  const NameList anonymous = ReadNameList(DataPath(host, kAnonymousFile));
  const StatsConfig config = LoadStatsConfig(host);
  SortByCount(table);
  AnonymiseShown(table, ShownCount(table, false), anonymous, config.anon_str);
  ShowStatsScreen(host, *key, table);

  DiscardWaitingKeys(host);
  host.RunMenuFunction(60, config.enter_pex);
  DiscardWaitingKeys(host);

  table = StatTable{};
  Unpublish(activity);
  return 0;
}

}  // namespace grimbo
