// NodeHost on the caller's line, as grimbo play runs it on a terminal.
#include "net/call_road.h"

#include <algorithm>

#include "board/user_base.h"
#include "line/fd_line.h"
#include "net/refusals.h"
#include "node/board_call.h"
#include "node/module_registry.h"
#include "node/node_host.h"

namespace grimbo {

// The text returned ends up as the reason in a browser's close frame, where an empty one becomes
// "goodbye"; the three early returns come before any NodeHost exists.
std::string RunRoad(Terminal& line, const RoadSetup& setup) {
  // A size of 0 is unknown and draws no warning; 79x25 does, yet the call goes on.
  if ((setup.columns > 0 && setup.columns < 80) || (setup.rows > 0 && setup.rows < 25))
    line.Write("\r\nYour window is " + std::to_string(setup.columns) + "x" +
               std::to_string(setup.rows) + "; the board is drawn for 80x25.\r\n");
  if (!setup.module.empty() && !FindModule(setup.module)) {
    line.Write("\r\nThere is no module " + Glyphs(setup.module, setup.charset) +
               " on this board.\r\n");
    return "there is no module " + setup.module + " on this board";
  }
  UserBase users(setup.dir, false);
  std::optional<StoredUser> user = users.Find(setup.user);
  if (!user) return "the caller is no user of this board";
  // Must precede the test below, which reads minutes_left from the record this call updates.
  users.ApplyDay(*user, TodayDate());
  if (user->minutes_left <= 0) {
    line.Write("\r\nYou have no minutes left today. Please call again tomorrow.\r\n");
    return "no minutes left today";
  }

  std::string ended;
  CallSetup call = CallSetupOf(setup.dir, setup.settings, setup.node);
  call.render.charset = setup.charset;
  call.render.ice = setup.ice;
  call.node_lock = setup.node_lock;
  {
    // The block destroys the host before the closing lines are written, so its reason is copied to
    // ended first.
    NodeHost host(line, users, *user, call);
    RunBoardCall(host, setup.user, " (" + setup.from + ")", setup.module);
    ended = host.ended();
  }
  // Tested after the host is gone, and it overrides whatever reason the host gave.
  if (BoardGoingDown()) {
    line.WriteLast(line.TakeRestoreBytes() + "\r\n" + RefusalLine(kGoingDownText));
    return kBoardGoingDownReason;
  }
  line.Write(line.TakeRestoreBytes());
  line.Write("\r\n\r\nGoodbye, " + Glyphs(setup.user, setup.charset) + ". Call again soon!\r\n");
  return ended;
}

}  // namespace grimbo
