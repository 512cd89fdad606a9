// The list screen, written from the top with no cursor positioning. A list
// line keeps the colour the line before it left for the name and the count:
// the separator's 0x01 on the first line, the bar's 0x08 on the others.
#include "stats/stats_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/colour_text.h"
#include "common/screen_texts.h"
#include "host/cp437.h"
#include "stats/stat_table.h"

namespace grimbo {
namespace {

constexpr std::array<std::string_view, 3> kHeaderLines = {
    "@X0F                                M@X07ost @X0Fh@X07ated @X0Fp@X07eople",
    "@X0F                               M@X07ost @X0Fa@X07ctive @X0Fc@X07ursers",
    "@X0F                                 M@X07ost @X0Fu@X07sed @X0Fc@X07urses",
};

constexpr auto& kSeparator =
    "@X01───────────────────────────────────────────────────────────────────────────────"_cp437;
constexpr char kBlock = "■"_cp437.bytes[0];
/// The name's columns beside a count of three digits.
constexpr int kNameColumns = 26;

/// Columns of the count: 3, or as many as the highest count needs. Each
/// column more is taken from the name, so a line stays 79 columns wide.
int CountColumns(const StatsList& list) {
  const long long highest = list.rows.empty() ? 0 : static_cast<long long>(list.rows.front().count);
  return std::max(3, static_cast<int>(std::to_string(highest).size()));
}

void ShowListLine(HostServices& host, const StatsRow& row, std::int64_t total, int count_columns) {
  // "\a%-26.26s   \x06%3d", with the name drawn as glyphs: it comes from a file.
  const int name_columns = kNameColumns - (count_columns - 3);
  char name[kNameColumns + 1];
  std::snprintf(name, sizeof name, "%-*.*s", name_columns, name_columns, row.name.c_str());
  host.Printf("\a");
  host.PutGlyphs(name);
  host.Printf("   \x06%*lld", count_columns, static_cast<long long>(row.count));
  ColourText(host, "@X03 curse(s)  @X0E");
  host.Printf("%3d", row.percent);
  ColourText(host, "@X07%  @X09");
  const int filled = FilledBlocks(row.count, total);
  for (int b = 0; b < filled; ++b) host.PutChar(kBlock);
  host.SetColour(0x08);
  for (int b = filled; b < kBarBlocks; ++b) host.PutChar(kBlock);
  host.Printf("\n");
}

}  // namespace

void ShowStatsScreen(HostServices& host, const StatsList& list) {
  DrawBanner(host);
  ColourLine(host, "");
  ColourLine(host, kHeaderLines[static_cast<std::size_t>(list.key)]);
  ColourLine(host, kSeparator);
  const std::size_t shown = std::min(list.rows.size(), kShownEntries);
  const int count_columns = CountColumns(list);  // the rows are sorted: the first is highest
  for (std::size_t i = 0; i < shown; ++i)
    ShowListLine(host, list.rows[i], list.total, count_columns);
  ColourLine(host, kSeparator);
}

}  // namespace grimbo
