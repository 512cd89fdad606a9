// GR_STATS, started by GRIMBO with V, C or P: the most hated people, the most
// active cursers or the most used curses, from GRIMBO.STF. The list stays in
// view while the host runs the EnterPEX module; GR_STATS waits for no key.
#include "stats/gr_stats.h"

#include "common/activity_publisher.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "stats/stats_list.h"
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

  const char letter = (argc > 1 && argv != nullptr && argv[1] != nullptr) ? argv[1][0] : '\0';
  const std::optional<StatKey> key = StatKeyOf(letter);
  StatsConfig config;
  StatsList list;
  if (key) {
    const StatsFiles files{DataPath(host, kHistoryFile), DataPath(host, kAnonymousFile)};
    list = BuildStatsList(files, *key, StatsRows::kTopTen, [&] {
      config = LoadStatsConfig(host);
      return config.anon_str;
    });
  }
  if (list.rows.empty()) {
    Unpublish(activity);
    return 0;
  }
  ShowStatsScreen(host, list);

  DiscardWaitingKeys(host);
  host.RunMenuFunction(60, config.enter_pex);
  DiscardWaitingKeys(host);

  list = StatsList{};
  Unpublish(activity);
  return 0;
}

}  // namespace grimbo
