// The list screen, written from the top with no cursor positioning. A list
// line keeps the colour the line before it left for the name and the count:
// the separator's 0x01 on the first line, the bar's 0x08 on the others.
#include "stats/stats_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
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

void ShowListLine(HostServices& host, const StatsRow& row, std::int64_t total) {
  // "\a%-26.26s   \x06%3d", with the name drawn as glyphs: it comes from a file.
  char name[27];
  std::snprintf(name, sizeof name, "%-26.26s", row.name.c_str());
  host.Printf("\a");
  host.PutGlyphs(name);
  host.Printf("   \x06%3lld", static_cast<long long>(row.count));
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
  for (std::size_t i = 0; i < shown; ++i) ShowListLine(host, list.rows[i], list.total);
  ColourLine(host, kSeparator);
}

}  // namespace grimbo
