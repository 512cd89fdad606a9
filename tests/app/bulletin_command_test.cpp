// grimbo bulletin: the ANSI file read back cell by cell is the GR_STATS
// screen, the ASCII file is its text, the JSON is /api's, and the file at
// --out is replaced whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/curse_record.h"
#include "host/screen_model.h"
#include "stats/gr_stats.h"
#include "tests/app/list_board.h"
#include "web/web_site.h"

namespace grimbo {
namespace {

using testing::CommandResult;
using testing::TestHost;

CommandResult Bulletin(const TestHost& host, std::vector<std::string> args) {
  return testing::RunOnBoard(host, "bulletin", std::move(args));
}

/// A bulletin viewer in a few lines: SGR 0/1/5/3x/4x and CR LF, nothing else
/// (any other sequence fails the test). Rows as cells, blanks in 0x07 past
/// a row's end.
std::vector<std::vector<Cell>> ReadAnsi(const std::string& text) {
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<Cell>> rows(1);
  int fg = 7, bg = 0;
  bool bold = false, blink = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1b') {
      const std::size_t end = text.find('m', i);
      EXPECT_EQ(text.compare(i, 2, "\x1b["), 0);
      const std::string params = text.substr(i + 2, end - i - 2);
      EXPECT_EQ(params.find_first_not_of("0123456789;"), std::string::npos) << params;
      std::size_t at = 0;
      while (at <= params.size()) {
        const std::size_t semi = std::min(params.find(';', at), params.size());
        const int n = std::stoi(params.substr(at, semi - at));
        if (n == 0) fg = 7, bg = 0, bold = blink = false;
        if (n == 1) bold = true;
        if (n == 5) blink = true;
        if (n >= 30 && n <= 37) fg = kPcOfAnsi[n - 30];
        if (n >= 40 && n <= 47) bg = kPcOfAnsi[n - 40];
        at = semi + 1;
      }
      i = end;
    } else if (c == '\r') {
      EXPECT_EQ(text[i + 1], '\n');
      ++i;
      rows.emplace_back();
    } else {
      const auto attr =
          static_cast<std::uint8_t>((blink ? 0x80 : 0) | bg << 4 | (bold ? 8 : 0) | fg);
      rows.back().push_back({static_cast<std::uint8_t>(c), attr});
    }
  }
  EXPECT_TRUE(rows.back().empty()) << "the file ends with a line end";
  rows.pop_back();
  for (auto& row : rows) {
    EXPECT_LE(row.size(), 80u);
    row.resize(80, Cell{});
  }
  return rows;
}

class BulletinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteTwelveVictims(host, {MakeCurseRecord("Ev\x1b[2Jil", "Carl", 0)},
                                "EnterPEX=ENTER\n");
  }

  /// The GR_STATS screen of a list letter, as a caller sees it.
  ScreenModel Screen(const char* letter) {
    TestHost caller(host.dir());
    std::string name = "GR_STATS", arg = letter;
    char* argv[] = {name.data(), arg.data(), nullptr};
    GrStatsMain(caller, 2, argv);
    return caller.screen();
  }

  static void ExpectRows(const std::vector<std::vector<Cell>>& file, std::size_t from,
                         const ScreenModel& screen, int first, int last) {
    for (int row = first; row <= last; ++row)
      for (int column = 1; column <= 80; ++column) {
        const Cell& want = screen.At(column, row);
        const Cell& got = file.at(from + static_cast<std::size_t>(row - first))[column - 1];
        ASSERT_EQ(got, want) << "screen row " << row << " column " << column << ": "
                             << screen.Text(row);
      }
  }

  TestHost host;
};

TEST_F(BulletinTest, AnsiIsTheStatsScreenCellByCell) {
  const ScreenModel victims = Screen("V");
  const CommandResult one = Bulletin(host, {"--list", "victims"});
  ASSERT_EQ(one.status, 0) << one.err;
  const auto rows = ReadAnsi(one.out);
  ASSERT_EQ(rows.size(), 17u);  // banner 3, blank, title, rule, ten rows, rule
  ExpectRows(rows, 0, victims, 1, 17);
  EXPECT_EQ(victims.Text(7, 1, 8), "Somebody");
  // The name's ESC is drawn as CP437's left arrow, never sent.
  EXPECT_EQ(one.out.find("Ev\x1b"), std::string::npos);

  // All three: one banner, then each list's part of its screen.
  const CommandResult all = Bulletin(host, {"--format", "ansi"});
  ASSERT_EQ(all.status, 0) << all.err;
  const auto three = ReadAnsi(all.out);
  ASSERT_EQ(three.size(), 3u + 14 + 5 + 10);  // ten victims, one curser, six curses
  ExpectRows(three, 0, victims, 1, 17);
  ExpectRows(three, 17, Screen("C"), 4, 8);
  ExpectRows(three, 22, Screen("P"), 4, 13);
}

TEST_F(BulletinTest, AsciiIsTheScreensText) {
  const CommandResult r = Bulletin(host, {"--format", "ascii", "--list", "curses"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (unsigned char c : r.out) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f));
  const ScreenModel screen = Screen("P");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = r.out.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 13u);  // six curses
  EXPECT_EQ(lines[4], screen.Text(5).substr(0, lines[4].size()));
  EXPECT_EQ(lines[5], std::string(79, '-'));
  // Head 19 of 79 curses, Foot 16: bars of 7 and 6 blocks, the rest as dots.
  EXPECT_EQ(lines[6], "Head                          19 curse(s)   24%  " + std::string(7, '#') +
                          std::string(23, '.'));
  EXPECT_EQ(lines[7], "Foot                          16 curse(s)   20%  " + std::string(6, '#') +
                          std::string(24, '.'));
  EXPECT_EQ(lines[6].substr(0, 48), screen.Text(7, 1, 48));
}

TEST_F(BulletinTest, JsonIsWhatTheApiServesAndTheFileIsReplacedWhole) {
  WebSite site({host.dir(), "Test Board", 4});
  const std::string out = host.PathOf("BULL1.JSN");
  host.WriteFile("BULL1.JSN", std::string(100000, 'x'));
  const CommandResult one = Bulletin(host, {"--format", "json", "--list", "cursers", "--out", out});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(host.ReadFile("BULL1.JSN"), site.Get("/api/stats/cursers").body);

  const CommandResult all = Bulletin(host, {"--format", "json"});
  ASSERT_EQ(all.status, 0) << all.err;
  const auto doc = nlohmann::json::parse(all.out);
  for (const char* list : {"victims", "cursers", "curses"})
    EXPECT_EQ(doc.at(list), nlohmann::json::parse(site.Get(std::string("/api/stats/") + list).body))
        << list;
  // Nothing but the file itself is left in the directory.
  for (const auto& entry : std::filesystem::directory_iterator(host.dir()))
    EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos);
}

TEST_F(BulletinTest, Errors) {
  EXPECT_NE(Bulletin(host, {"--format", "html"}).status, 0);
  EXPECT_NE(Bulletin(host, {"--list", "heroes"}).status, 0);
  const CommandResult r = Bulletin(host, {"--out", host.dir() + "/no/such/dir/BULL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("BULL"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace grimbo
