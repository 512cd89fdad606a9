// GRIMBO.INI is read only when the list has a row to show (BuildStatsList
// asks for AnonStr then), so an empty board's list reads no configuration.
#include "app/board_stats_list.h"

#include <filesystem>

#include "board/ini_lookup.h"
#include "common/data_paths.h"
#include "common/module_config.h"

namespace grimbo {

StatsList BoardStatsList(const std::string& dir, StatKey key, StatsRows rows) {
  return BuildStatsList(StatsFilesIn(dir), key, rows, [&] {
    return ReadAnonStr(ReadIniValue, (std::filesystem::path(dir) / kIniFile).string());
  });
}

std::vector<std::string> StatsListWords() {
  std::vector<std::string> words;
  for (const StatsListName& name : StatsListNames()) words.emplace_back(name.word);
  return words;
}

}  // namespace grimbo
