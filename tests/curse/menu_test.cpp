// GRIMBO's main menu: the screen it draws, the keys that move the bar, the
// keys that do nothing, and the statistics and help entries.
#include "curse/main_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/screen_texts.h"
#include "tests/curse/curse_fixture.h"
#include "tests/curse/grimbo_fixture.h"
#include "tests/support/screen_expect.h"

namespace grimbo {
namespace {

using testing::BarItem;
using testing::ExpectBlank;
using testing::ExpectPlain;
using testing::RunGrimboModule;
using testing::TestHost;

// Checks the title, the six entries and the credit line. Entry i sits on row 11 + i and covers
// columns 44 to 63: a 16-character label with two spaces on each side. The entry whose index
// equals bar must be in 0x5E and the other five in 0x07, so a bar left behind by a move fails here
// too.
void ExpectMenu(const ScreenModel& screen, int bar) {
  testing::ExpectColourText(screen, 31, 7,
                            "@X09▌@X1E             Grimbo Main Menu             @X09▐@X07"_cp437);
  const char* labels[] = {"  Curse a user  ", "  Victim Stats  ", "  Curser Stats  ",
                          "Curse Type Stats", "      Help      ", "      Exit      "};
  for (int item = 0; item < 6; ++item) {
    SCOPED_TRACE(item);
    ExpectPlain(screen, 44, 11 + item, std::string("  ") + labels[item] + "  ",
                item == bar ? 0x5E : 0x07);
  }
  // The credit line: 32 columns from 37 in the four colours, nothing beyond.
  for (int column = 37; column < 69; ++column) {
    // Any of the four colours passes at a column, so the order of the colours along the line is
    // not pinned down.
    const std::uint8_t attr = screen.At(column, 19).attr;
    EXPECT_TRUE(attr == 0x0F || attr == 0x07 || attr == 0x0B || attr == 0x03) << column;
  }
  // Text at both ends and blanks just outside fix the line at columns 37 to 68, as 37 + 32 - 1 =
  // 68.
  EXPECT_NE(screen.At(37, 19).ch, ' ');
  EXPECT_NE(screen.At(68, 19).ch, ' ');
  EXPECT_EQ(screen.Text(19, 31, 6), "      ");
  EXPECT_EQ(screen.Text(19, 69, 6), "      ");
}

TEST(MainMenuTest, DrawsTheMenuWithTheBarOnTheFirstEntry) {
  TestHost host;
  EXPECT_TRUE(RunGrimboModule(host));
  ExpectMenu(host.screen(), 0);
  for (int row : {9, 10, 17, 18, 20}) ExpectBlank(host.screen(), 31, row, 44, 0x08);  // the frame's
}

// One row of the key table. When local_scan is not zero, typed is ignored. The expected bar is an
// entry from 0 to 5: in "round the menu" seven downs from 0 give 7 mod 6 = 1. published tells
// whether the activity files must be there again after the first mark removed them.
struct MenuKeyCase {
  const char* name;
  std::string_view typed;
  std::uint8_t local_scan = 0;  ///< a key of the node's keyboard instead
  int bar = 0;
  bool published = false;
};

// clang-format off
const MenuKeyCase kMenuKeyCases[] = {
    {"Up from the first entry wraps to Exit", "A", 0, 5, true},
    {"8 is up", "8", 0, 5, true},
    {"a is up", "a", 0, 5, true},
    {"the terminal's cursor up", "\x1b[A", 0, 5, true},
    {"the node's cursor up", "", 0x48, 5, true},
    {"Z is down", "Z", 0, 1, true},
    {"2 is down", "2", 0, 1, true},
    {"z is down", "z", 0, 1, true},
    {"the terminal's cursor down", "\x1b[B", 0, 1, true},
    {"the node's cursor down", "", 0x50, 1, true},
    {"Down from Exit wraps to the first entry", "AZ", 0, 0, true},
    {"round the menu", "ZZZZZZZ", 0, 1, true},
    {"Escape", "\x1b", 0, 0, false},
    {"the terminal's Left, Right, Home, End", "\x1b[D\x1b[C\x1b[H\x1b[K", 0, 0, false},
    {"the node's Left", "", 0x4B, 0, false},
    {"the node's Home", "", 0x47, 0, false},
    {"other digits", "01345679", 0, 0, false},
    {"other letters", "bBqQyY", 0, 0, false},
};
// clang-format on

// Each case: the files are removed at a first key that means nothing, the
// case's keys follow, and a last key shows what was published meanwhile.
TEST(MainMenuTest, MovesTheBarAndPublishesOnlyOnAMove) {
  constexpr int kMark = 0x01;
  for (const MenuKeyCase& c : kMenuKeyCases) {
    SCOPED_TRACE(c.name);
    testing::WatchedHost host;
    host.TypeAt(0, "\x01");
    if (c.local_scan != 0)
      host.LocalKeyAt(10, c.local_scan);
    else
      host.TypeAt(10, c.typed);
    // A lone Escape keeps the key reader waiting about half a second for the rest of a sequence,
    // so the last mark comes well after that wait.
    host.TypeAt(2000, "\x01");
    int marks = 0;
    std::string slot;
    std::string record;
    bool record_there = false;
    // Removing both files at the first mark means that whatever the second mark finds was written
    // in between, while the case's keys were handled.
    host.on_key = [&](int key) {
      if (key != kMark) return;
      if (++marks == 1) {
        std::remove(host.PathOf("ZEPHOL.ON").c_str());
        std::remove(host.PathOf("USERDOES.1").c_str());
        return;
      }
      slot = testing::SlotOf(host, 1);
      // An empty string alone would not tell an empty file from an absent one, so existence is
      // captured separately.
      record_there = host.Exists("USERDOES.1");
      record = host.ReadFile("USERDOES.1");
    };
    EXPECT_TRUE(RunGrimboModule(host));
    // With fewer marks, slot and record would keep their empty initial values and the unpublished
    // cases would pass without having looked.
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(BarItem(host.screen()), c.bar);
    ExpectMenu(host.screen(), c.bar);
    if (c.published) {
      EXPECT_EQ(slot, testing::SlotText("Grimbo : Main menu"));
      // The length is explicit because a plain literal would end at its first NUL: 18 characters
      // of text plus 4 NULs make 22.
      EXPECT_EQ(record, std::string("Grimbo : Main menu\0\0\0\0", 22));
    } else {
      EXPECT_EQ(slot, "");
      EXPECT_FALSE(record_there);
    }
  }
}

TEST(MainMenuTest, StatisticsEntriesRunGrStatsAndRedrawTheFrame) {
  struct {
    std::string_view keys;
    const char* data;
    const char* log_line;
    int bar;
  } cases[] = {
      {"Z\r", "GR_STATS V", "Grimbo 3.1 : User viewed Victim Stats", 1},
      {"ZZ\r", "GR_STATS C", "Grimbo 3.1 : User viewed Curser Stats", 2},
      {"ZZZ\r", "GR_STATS P", "Grimbo 3.1 : User viewed Curse Type Stats", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    TestHost host;
    host.Type(c.keys);
    std::size_t log_lines_before = 0;
    host.on_menu_function = [&](std::string_view) {
      log_lines_before = host.log.size();
      host.Printf("\fthe statistics list");  // GR_STATS draws its own screen
    };
    EXPECT_TRUE(RunGrimboModule(host));
    EXPECT_EQ(host.menu_calls, std::vector<std::string>{c.data});
    ASSERT_EQ(host.log.size(), log_lines_before + 1);  // the line comes after the list
    EXPECT_EQ(host.log.back(), c.log_line);
    testing::ExpectColourText(host.screen(), 1, 1, kBannerRule);
    ExpectMenu(host.screen(), c.bar);
  }
}

TEST(MainMenuTest, AfterHelpOrACurseTheBarIsBackAndOnlyTheMenuShows) {
  struct {
    std::string_view keys;
    const char* last_log_line;
    int bar;
  } cases[] = {
      {"ZZZZ\r\r", "Grimbo 3.1 : User viewed help", 4},  // Enter at the help's prompt
      {"\r\r\r", "Grimbo 3.1 : User aborted curse", 0},  // an empty name, then the prompt
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_log_line);
    TestHost host;
    host.Type(c.keys);
    EXPECT_TRUE(RunGrimboModule(host));
    EXPECT_EQ(host.log.back(), c.last_log_line);
    ExpectMenu(host.screen(), c.bar);
    for (int row : {9, 10, 17, 18, 20}) ExpectBlank(host.screen(), 31, row, 44, 0x07);
    // Columns 31 to 43 and 64 to 74 flank the labels, so remains of the help or curse screen
    // beside the entries are caught.
    for (int row = 11; row <= 16; ++row) {
      ExpectBlank(host.screen(), 31, row, 13, 0x07);
      ExpectBlank(host.screen(), 64, row, 11, 0x07);
    }
    EXPECT_EQ(testing::SlotOf(host, 1), testing::SlotText("Grimbo : Main menu"));
  }
}

}  // namespace
}  // namespace grimbo
