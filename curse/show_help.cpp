// The help screen of GRIMBO's main menu. The text depends on nothing, and
// no line is wider than the text area's 44 columns.
#include "curse/show_help.h"

#include <string_view>

#include "common/colour_text.h"
#include "common/module_log.h"
#include "curse/intro_frame.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

struct HelpLine {
  int row;
  std::string_view text;
};

// clang-format off
constexpr HelpLine kHelpLines[] = {
    {9, "Using this Grimbo doll, you can curse users"},
    {10, "of the BBS. There are 6 different types of"},
    {11, "curses, with pins in their head, arm, heart,"},
    {12, "groin, knee or foot. Each curse has its"},
    {13, "price, and the more expensive the curse, the"},
    {14, "more damage it will do."},
    {16, "The curse will be executed the next time the"},
    {17, "victim logs in."},
};
// clang-format on

constexpr auto kHelpTitle = "@X09▌@X1E               Grimbo Help                @X09▐@X07"_cp437;

}  // namespace

void ShowHelp(HostServices& host, ActivityPublisher& activity) {
  LogGrimbo(host, "User viewed help");
  activity.SetNodeSlot("Grimbo : Viewing help");
  activity.WriteUserDoes("Grimbo : Viewing help");
  ClearTextArea(host);
  host.GotoXY(31, 7);
  ColourText(host, kHelpTitle);
  for (const HelpLine& line : kHelpLines) {
    host.GotoXY(31, line.row);
    host.PutString(line.text);
  }
  host.GotoXY(33, 20);
  ContinuePrompt(host);
}

}  // namespace grimbo
