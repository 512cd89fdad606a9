// grimbo say NODE|all TEXT: a line of the sysop on row 25 of a caller's
// screen (or of every caller's), through each call's control channel. The
// call shows it for a few seconds or until the caller's next key.
#include <iostream>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_settings.h"
#include "node/call_channel.h"

namespace grimbo {
namespace {

struct SayArgs {
  std::string node;
  std::vector<std::string> words;
};

/// The node of a NODE argument; 0 for all.
int NodeOf(const std::string& text) {
  if (text == "all") return 0;
  try {
    std::size_t used = 0;
    const int node = std::stoi(text, &used);
    if (used == text.size() && node > 0) return node;
  } catch (const std::exception&) {
  }
  throw CLI::RuntimeError("\"" + Printable(text) + "\" is neither a node nor all", 1);
}

}  // namespace

void AddSayCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<SayArgs>();
  CLI::App* say = app.add_subcommand("say", "a line on the screen of the caller on a node, or all");
  say->add_option("node", args->node, "the node, or all")->required();
  say->add_option("text", args->words, "what the caller reads")->required()->transform(Cp437Name());
  say->callback(Reporting([&options, args] {
    const std::string dir = ReadableSystemDirectory(options);
    std::string text;
    for (const std::string& word : args->words) text += (text.empty() ? "" : " ") + word;
    const std::string& line = text;  // CP437 already
    if (const int node = NodeOf(args->node); node != 0) {
      RequireNode(dir, node);
      CallChannelClient(dir, node).Ask(ChannelAsk::kSay, line);
      return;
    }
    int told = 0;
    for (int node = 1; node <= ReadBoardSettings(dir).nodes; ++node) {
      const std::unique_ptr<CallChannelClient> call = CallChannelClient::IfOn(dir, node);
      if (!call) continue;
      call->Ask(ChannelAsk::kSay, line);
      ++told;
    }
    if (told == 0) throw CLI::RuntimeError("no call is on the board", 1);
    std::cout << "Told " << told << (told == 1 ? " call.\n" : " calls.\n");
  }));
}

}  // namespace grimbo
