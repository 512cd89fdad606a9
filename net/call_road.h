// The road of a network call once the caller is logged on and has a node:
// a word on a small window, the day's minutes, the board's call as grimbo
// play makes it (RunBoardCall: GR_CHECK, then GRIMBO, or the one module an
// RLogin board asked for), then a goodbye line, and the connection closes.
// Idle time-out, time limit, hang-up and the board going down end a module
// as the node host does.
#pragma once

#include <memory>
#include <string>

#include "board/board_settings.h"
#include "line/line_signals.h"
#include "line/terminal.h"
#include "node/node_call_lock.h"
#include "node/renderer.h"

namespace grimbo {

struct RoadSetup {
  std::string dir;
  BoardSettings settings;
  int node = 1;
  std::string user;
  std::string from;  ///< "telnet from 192.0.2.7", for the log
  Charset charset = Charset::kCp437;
  std::string module;  ///< empty: GR_CHECK, then GRIMBO
  bool ice = false;    ///< bit 7 as bright background
  int columns = 0;     ///< the caller's window, 0 when unknown
  int rows = 0;
  /// The node's lock the server handed over; none: the node host takes it.
  std::shared_ptr<NodeCallLock> node_lock;
};

/// Why the call ended early in plain words (the caller hung up, an idle
/// time-out, time used up, the board going down); empty for a call that
/// ended as it should.
std::string RunRoad(Terminal& line, const RoadSetup& setup);

/// True once the server told this call process that the board goes down
/// (SIGTERM or SIGINT, noted by the process's LineSignals).
inline bool BoardGoingDown() { return PendingLineSignal() != 0; }

}  // namespace grimbo
