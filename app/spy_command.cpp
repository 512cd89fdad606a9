// grimbo spy NODE [--snapshot] [--keys]: the caller's screen on a node, as
// the caller sees it, from the call's control channel.
//
// Live, the sysop's terminal is in raw mode and the screen is asked for a few
// times a second and drawn with the renderer (only what changed) until the
// sysop presses Escape or Ctrl-C, or the call ends. The sysop's keys go to
// the call only with --keys (the call logs it). --snapshot prints the screen
// once as UTF-8 text, 80x25, each row without its trailing blanks.
#include <iostream>
#include <memory>

#include "app/board_call_setup.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "host/cp437.h"
#include "host/utf8_cp437.h"
#include "line/stdio_terminal.h"
#include "node/call_channel.h"
#include "node/renderer.h"

namespace grimbo {
namespace {

struct SpyArgs {
  int node = 0;
  bool snapshot = false;
  bool keys = false;
};

/// How often the live view asks for the screen.
constexpr std::chrono::milliseconds kFrame{150};

ScreenModel AskScreen(CallChannelClient& call) {
  const std::string reply = call.Ask(ChannelAsk::kScreen, {});
  ScreenModel screen;
  if (!DecodeScreen(std::string_view(reply).substr(1), screen))
    throw std::runtime_error("the call answered with no screen");
  return screen;
}

void PrintSnapshot(CallChannelClient& call) {
  const ScreenModel screen = AskScreen(call);
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    std::string text = screen.Text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    std::cout << Cp437ToUtf8(text) << '\n';
  }
}

void Watch(CallChannelClient& call, int node, const RenderOptions& render, bool keys) {
  Renderer renderer(render);
  Utf8Keys utf8;
  bool ended = false;
  {
    StdioTerminal terminal;
    terminal.SetRestoreBytes(renderer.Restore());
    for (;;) {
      try {
        terminal.Write(renderer.Render(AskScreen(call)));
      } catch (const std::runtime_error&) {
        ended = true;  // the call ended under the sysop's eyes
        break;
      }
      std::string typed;
      if (!terminal.Read(typed, kFrame)) break;
      const std::size_t stop = typed.find_first_of("\x1b\x03");
      if (keys && stop != 0 && !typed.empty()) {
        std::string sent;
        for (const char c : typed.substr(0, stop)) {
          if (render.charset == Charset::kUtf8)
            utf8.Feed(static_cast<std::uint8_t>(c), sent);
          else
            sent += c;
        }
        if (!sent.empty()) call.Ask(ChannelAsk::kKeys, sent);
      }
      if (stop != std::string::npos) break;
    }
  }
  if (ended) std::cout << "The call on node " << node << " has ended.\n";
}

}  // namespace

void AddSpyCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<SpyArgs>();
  CLI::App* spy = app.add_subcommand("spy", "the live screen of the caller on a node");
  spy->add_option("node", args->node, "the node")->required();
  spy->add_flag("--snapshot", args->snapshot, "print the caller's screen once as text");
  spy->add_flag("--keys", args->keys, "what you type goes to the call as the caller's keys");
  AddScreenOptions(*spy, options);
  spy->callback(Reporting([&options, args] {
    const std::string dir = ReadableSystemDirectory(options);
    RequireNode(dir, args->node);
    CallChannelClient call(dir, args->node);
    if (args->snapshot) {
      PrintSnapshot(call);
      return;
    }
    if (!StdinIsTerminal())
      throw CLI::RuntimeError("standard input is not a terminal; spy --snapshot needs none", 1);
    Watch(call, args->node, ScreenOptionsOf(options), args->keys);
  }));
}

}  // namespace grimbo
