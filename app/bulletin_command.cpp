// grimbo bulletin [--format ansi|ascii|json] [--list ...] [--out FILE]: the
// statistics lists as a file for another board's bulletin menu. The ANSI
// and ASCII forms are the GR_STATS screen itself, drawn by ShowStatsScreen
// on a host with no caller and written row by row from the top; the JSON is
// what /api/stats/<list> serves. A file is staged beside its name and
// renamed over it, so a board that reads it sees the old bulletin or the
// new, never half of one.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/board_stats_list.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "common/fresh_file.h"
#include "common/screen_texts.h"
#include "host/cp437.h"
#include "host/paper_host.h"
#include "node/ansi_rows.h"
#include "stats/stats_list.h"
#include "stats/stats_screen.h"
#include "web/list_json.h"

namespace grimbo {
namespace {

constexpr std::uint8_t kBlockByte = static_cast<std::uint8_t>("■"_cp437.bytes[0]);
constexpr std::uint8_t kEmptyBar = 0x08;  // the colour of a bar's unfilled blocks

struct BulletinArgs {
  std::string format = "ansi";
  std::string list = "all";
  std::string out;
};

/// The rows a drawing filled: every row above the cursor, which stands at
/// the start of the row after the last line end.
struct Drawn {
  PaperHost host;
  int last_row = 0;
};

/// The stats screen of one list, from the top of a cleared paper.
void DrawList(Drawn& paper, const StatsList& list) {
  ShowStatsScreen(paper.host, list);
  paper.last_row = paper.host.screen().row() - 1;
}

int BannerRows() {
  PaperHost host;
  DrawBanner(host);
  return host.screen().row() - 1;
}

/// A glyph as ASCII: the bar's blocks by their colour, the lines and dots
/// of the banner and separators as their nearest keys, any other byte
/// beyond ASCII as '?'.
char AsciiOf(const Cell& cell) {
  if (cell.ch == kBlockByte) return cell.attr == kEmptyBar ? '.' : '#';
  const std::string glyph = Cp437ToUtf8(std::string(1, static_cast<char>(cell.ch)));
  if (glyph.size() == 1 && glyph[0] >= 0x20 && glyph[0] < 0x7F) return glyph[0];
  if (glyph == "─" || glyph == "═") return '-';
  if (glyph == "·" || glyph == "∙") return '.';
  return '?';
}

std::string AsciiRows(const ScreenModel& screen, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) {
    std::string line;
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      line += AsciiOf(screen.At(column, row));
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\r\n";
  }
  return out;
}

std::string Bulletin(const BulletinArgs& args, const std::string& dir) {
  std::vector<StatsListName> names;
  if (args.list == "all") {
    for (const StatsListName& name : StatsListNames()) names.push_back(name);
  } else if (const auto name = StatsListNamed(args.list)) {
    names.push_back(*name);
  }
  std::string text;
  nlohmann::json all = nlohmann::json::object();
  const int banner_rows = BannerRows();
  // Raw CP437 as a board's terminal takes it; a control byte in a name is
  // drawn as a look-alike, so no name steers the viewer.
  const RenderOptions options{Charset::kCp437Bbs, false};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const StatsList list = BoardStatsList(dir, names[i].key, StatsRows::kTopTen);
    if (args.format == "json") {
      const std::string doc = ListJson(names[i], list);
      if (names.size() == 1) return doc;
      all[std::string(names[i].word)] = nlohmann::json::parse(doc);
      continue;
    }
    Drawn paper;
    DrawList(paper, list);
    const int first = i == 0 ? 1 : banner_rows + 1;  // one banner on top of them all
    text += args.format == "ascii" ? AsciiRows(paper.host.screen(), first, paper.last_row)
                                   : AnsiRows(paper.host.screen(), first, paper.last_row, options);
  }
  if (args.format == "json") return all.dump() + "\n";
  return text;
}

void WriteBulletin(const std::string& path, const std::string& text) {
  const std::string staging = path + "." + std::to_string(::getpid()) + ".new";
  FreshFile file(staging, 0644);
  if (!file || !file.Write(text) || !file.Commit(path))
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

void AddBulletinCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<BulletinArgs>();
  CLI::App* bulletin = app.add_subcommand(
      "bulletin", "write the statistics lists as a bulletin for another board to show");
  bulletin->add_option("--format", args->format, "ansi (CP437), ascii or json")
      ->check(CLI::IsMember({"ansi", "ascii", "json"}))
      ->capture_default_str();
  std::vector<std::string> lists = StatsListWords();
  lists.emplace_back("all");
  bulletin->add_option("--list", args->list, "victims, cursers, curses or all")
      ->check(CLI::IsMember(lists))
      ->capture_default_str();
  bulletin->add_option("--out", args->out, "the file to write, replaced whole; else stdout");
  bulletin->callback(Reporting([args, &options] {
    const std::string text = Bulletin(*args, ReadableSystemDirectory(options));
    if (args->out.empty())
      std::cout << text << std::flush;
    else
      WriteBulletin(args->out, text);
  }));
}

}  // namespace grimbo
