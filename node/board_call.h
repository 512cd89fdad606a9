// A call on the board, as grimbo play and every call of grimbo serve make
// it: its setup from BOARD.INI, and the road of a caller who is logged on
// (GR_CHECK, then GRIMBO, or the one module a far board asked for), with the
// log-on and log-off lines of SYSTEM.LOG.
#pragma once

#include <string>

#include "board/board_settings.h"
#include "node/node_host.h"

namespace grimbo {

/// A call on node of the board in dir, with BOARD.INI's settings; the
/// renderer's options are the caller's to set.
CallSetup CallSetupOf(const std::string& dir, const BoardSettings& settings, int node);

/// Logs user on (the line ends with on_note: ", a new user", " (telnet
/// from 192.0.2.7)"), runs module, or GR_CHECK and then GRIMBO when it is
/// empty, and logs them off with the minutes left and why the call ended,
/// when it ended early.
void RunBoardCall(NodeHost& host, const std::string& user, const std::string& on_note,
                  const std::string& module = {});

}  // namespace grimbo
