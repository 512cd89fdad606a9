// The main menu loop and its six actions. The bar and the published activity
// are drawn again only after a move or an action, so a key that means nothing
// here costs nothing.
#include "curse/main_menu.h"

#include "common/colour_text.h"
#include "common/module_log.h"
#include "curse/curse_user.h"
#include "curse/intro_frame.h"
#include "curse/show_help.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

constexpr int kMenuColumn = 44;
constexpr int kFirstMenuRow = 11;
constexpr int kItemCount = static_cast<int>(kMenuLabels.size());
constexpr std::uint8_t kBarColour = 0x5E;  // yellow on magenta
constexpr std::uint8_t kLabelColour = 0x07;

enum MenuItem : int { kCurse = 0, kVictimStats, kCurserStats, kCurseTypeStats, kHelp, kExit };

constexpr auto kMenuTitle = "@X09▌@X1E             Grimbo Main Menu             @X09▐@X07"_cp437;
// 32 columns from column 37, in the banner's manner of a bright first letter.
constexpr auto kCredit =
    "@X0FG@X07rimbo @X0B3@X03.@X0B1 @X03(c) [@X0BKVB@X03] @X0FP@X07roductions"_cp437;

constexpr const char* kMenuText = "Grimbo : Main menu";

struct StatsEntry {
  const char* data;
  const char* log_line;
};

// GR_STATS through menu function 60, by item 1 to 3.
// clang-format off
constexpr StatsEntry kStatsEntries[] = {
    {"GR_STATS V", "User viewed Victim Stats"},
    {"GR_STATS C", "User viewed Curser Stats"},
    {"GR_STATS P", "User viewed Curse Type Stats"},
};
// clang-format on

bool IsUp(std::int16_t key) { return key == KeyUp || key == '8' || key == 'A' || key == 'a'; }
bool IsDown(std::int16_t key) { return key == KeyDown || key == '2' || key == 'Z' || key == 'z'; }

void DrawLabel(HostServices& host, int item, std::uint8_t colour) {
  host.SetColour(colour);
  host.GotoXY(kMenuColumn, kFirstMenuRow + item);
  host.PutString("  ");
  host.PutString(kMenuLabels[static_cast<std::size_t>(item)]);
  host.PutString("  ");
}

/// Carries out the action of item; true when the caller leaves.
bool RunAction(GrimboRun& run, int item) {
  HostServices& host = run.host;
  switch (item) {
    case kCurse:
      CurseUser(run);
      ClearTextArea(host);
      DrawMainMenu(host);
      return false;
    case kVictimStats:
    case kCurserStats:
    case kCurseTypeStats: {
      const StatsEntry& entry = kStatsEntries[item - kVictimStats];
      host.RunMenuFunction(60, entry.data);
      LogGrimbo(host, entry.log_line);
      DrawIntroFrame(host);
      DrawMainMenu(host);
      return false;
    }
    case kHelp:
      ShowHelp(host, run.activity);
      run.keys.FlushKeys();  // as after every continue prompt of GRIMBO's
      ClearTextArea(host);
      DrawMainMenu(host);
      return false;
    default: return true;
  }
}

}  // namespace

void DrawMainMenu(HostServices& host) {
  host.GotoXY(31, 7);
  ColourText(host, kMenuTitle);
  for (int item = 0; item < kItemCount; ++item) DrawLabel(host, item, kLabelColour);
  host.GotoXY(37, 19);
  ColourText(host, kCredit);
}

void RunMainMenu(GrimboRun& run) {
  HostServices& host = run.host;
  int selected = kCurse;
  bool redraw = true;
  bool done = false;
  while (!done) {
    if (redraw) {
      DrawLabel(host, selected, kBarColour);
      run.activity.SetNodeSlot(kMenuText);
      run.activity.WriteUserDoes("%s", kMenuText);
      redraw = false;
    }
    const std::int16_t key = run.keys.GetKey();
    if (IsUp(key)) {
      DrawLabel(host, selected, kLabelColour);
      selected = selected == 0 ? kItemCount - 1 : selected - 1;
      redraw = true;
    } else if (IsDown(key)) {
      DrawLabel(host, selected, kLabelColour);
      selected = selected == kItemCount - 1 ? 0 : selected + 1;
      redraw = true;
    } else if (key == KeyEnter) {
      done = RunAction(run, selected);
      redraw = true;
    }
  }
}

}  // namespace grimbo
