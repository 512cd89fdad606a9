// BOARD.INI: one table of its keys serves both the reading and the text that
// grimbo init writes, so the two never drift apart.
#include "board/board_settings.h"

#include <charconv>
#include <filesystem>

#include "board/ini_lookup.h"

namespace grimbo {
namespace {

struct SettingKey {
  const char* name;
  int BoardSettings::*field;
  int min;
  int max;
  const char* comment;
};

constexpr SettingKey kKeys[] = {
    {"Nodes", &BoardSettings::nodes, 1, 255, "Number of nodes of the board (grimbo play --node 1 to N)."},
    {"IdleMinutes", &BoardSettings::idle_minutes, 1, 1440,
     "Minutes a caller may sit without pressing a key before the call ends."},
    {"FuzzyRate", &BoardSettings::fuzzy_rate, 1, 100,
     "How alike, in percent, a typed name must be to a user's name to find them."},
    {"NewUserSecurity", &BoardSettings::new_user_security, 0, 32767,
     "Security level of a newly registered caller (grimbo play, grimbo user add)."},
    {"StallSeconds", &BoardSettings::stall_seconds, 1, 3600,
     "Seconds a caller's line may take no output before the call counts as hung up."},
    {"DefaultKbPerDay", &BoardSettings::default_kb_per_day, 0, 32767,
     "KB a day for a security level that the limits table lacks (grimbo limits)."},
    {"DefaultMinutesPerDay", &BoardSettings::default_minutes_per_day, 0, 32767,
     "Minutes a day for a security level that the limits table lacks."},
};

}  // namespace

BoardSettings ReadBoardSettings(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / kBoardSettingsFile).string();
  BoardSettings settings;
  for (const SettingKey& key : kKeys) {
    std::string value;
    if (!ReadIniValue(path, key.name, value, 80)) continue;
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, number);
    if (value.empty() || ec != std::errc() || at != end || number < key.min || number > key.max)
      throw BoardSettingsError(path + ": " + key.name + " must be a whole number from " +
                               std::to_string(key.min) + " to " + std::to_string(key.max) +
                               ", not \"" + value + "\"");
    settings.*key.field = number;
  }
  return settings;
}

std::string BoardSettingsText(const BoardSettings& settings) {
  std::string text =
      "; BOARD.INI: the settings of Grimbo's own board, read by grimbo play and\n"
      "; grimbo run when a call starts. Key=Value lines; ';' starts a comment.\n";
  for (const SettingKey& key : kKeys) {
    text += "\n; ";
    text += key.comment;
    text += " (" + std::to_string(key.min) + "-" + std::to_string(key.max) + ")\n";
    text += key.name;
    text += "=" + std::to_string(settings.*key.field) + "\n";
  }
  return text;
}

}  // namespace grimbo
