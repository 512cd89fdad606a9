// BoardCallSetup, the place of a call on the board (its node and the board's
// settings), and what else grimbo play, run and door share: the screen
// options of the terminal and the check of a module's name.
#pragma once

#include <optional>
#include <string>

#include "app/commands.h"
#include "node/node_host.h"

namespace grimbo {

/// --charset, else the locale: UTF-8 for a UTF-8 locale or none at all (the
/// C locale says nothing of the terminal), raw CP437 for any other codeset.
/// A locale that is not installed is judged by the codeset in its name.
RenderOptions ScreenOptionsOf(const AppOptions& options);

/// A call on node of the board in dir, with BOARD.INI's settings; a CLI
/// error when the board has no such node.
CallSetup BoardCallSetup(const std::string& dir, int node, const AppOptions& options);

/// Takes the call's node before anything of the call is seen: node when
/// given, refused in one line when another call holds it; else the lowest
/// of the board's nodes that no call holds, refused when none is free.
void TakeCallNode(CallSetup& setup, std::optional<int> node);

/// A CLI error naming the modules there are, unless module is one of them.
void RequireModule(const std::string& module);

}  // namespace grimbo
