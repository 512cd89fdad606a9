// grimbo play [--node N] [--user NAME]: a local call on the embedded board.
// The caller (the login name by default) logs on, is registered when new,
// meets GR_CHECK, then GRIMBO, and logs off. A system directory that is not
// there yet is made a board first, as grimbo init makes it.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/board_call_setup.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_init.h"
#include "board/board_settings.h"
#include "board/new_user.h"
#include "board/user_base.h"
#include "line/stdio_terminal.h"
#include "node/board_call.h"
#include "node/node_host.h"

namespace grimbo {
namespace {

struct PlayArgs {
  std::optional<int> node;  ///< none: the lowest free node
  std::string user;
};

std::string LoginName() {
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
    return entry->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "Sysop";
}

/// The caller's record; a name the board does not know is registered.
StoredUser LogOn(UserBase& users, const std::string& dir, const std::string& name, bool& is_new) {
  if (std::optional<StoredUser> known = users.Find(name)) {
    is_new = false;
    return *known;
  }
  users.Add(NewUser(users, ReadBoardSettings(dir),
                    name));  // another node may have been first: either record will do
  is_new = true;
  return *users.Find(name);
}

}  // namespace

void AddPlayCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<PlayArgs>();
  CLI::App* play = app.add_subcommand("play", "a local call on the board: GR_CHECK, then GRIMBO");
  play->add_option("--node", args->node, "the node of the call (default: the lowest free one)")
      ->check(CLI::Range(1, 255));
  play->add_option("--user", args->user, "the caller (default: your login name)")
      ->transform(Cp437Name());
  AddScreenOptions(*play, options);
  play->callback(Reporting([&options, args] {
    const std::string name = args->user.empty() ? LoginName() : args->user;
    CheckName(name, "the name", false);
    if (!StdinIsTerminal())
      throw CLI::RuntimeError("standard input is not a terminal; a local call needs one", 1);
    const std::string dir = SystemDirectory(options);
    const bool new_board = !std::filesystem::exists(std::filesystem::path(dir) / kUserBaseFile);
    if (new_board) InitBoard(dir, BoardSettings{}.nodes);
    RequireSystemDirectory(dir);
    CallSetup setup = BoardCallSetup(dir, args->node.value_or(1), options);
    TakeCallNode(setup, args->node);

    UserBase users(dir, false);
    bool is_new = false;
    StoredUser user = LogOn(users, dir, name, is_new);
    users.ApplyDay(user, TodayDate());
    if (user.minutes_left <= 0)
      throw CLI::RuntimeError(
          "\"" + PrintableName(name) + "\" has no minutes left today; call again tomorrow", 1);

    StdioTerminal terminal(setup.write_stall);
    std::string farewell;
    {
      NodeHost host(terminal, users, user, setup);
      if (new_board) host.LogLine(0, "Host : A new board in " + dir);
      RunBoardCall(host, name, is_new ? ", a new user" : "");
      farewell = host.farewell();
    }
    // A cleared screen, why the call ended when it ended early, and the
    // goodbye: the shell's prompt comes below them, not in the frame.
    const Charset charset = setup.render.charset;
    std::string last = terminal.TakeRestoreBytes();
    // A plain caller read why as a line already; an ANSI one read it on row
    // 25 of the frame that is cleared now.
    const bool ansi = HasAnsi(user.record);
    last += ansi ? "\x1b[2J\x1b[H" : "\r\n";
    if (ansi && !farewell.empty()) last += Glyphs(farewell, charset) + "\r\n";
    last += "Goodbye, " + Glyphs(name, charset) + ". Call again soon!\r\n";
    terminal.Write(last);
  }));
}

}  // namespace grimbo
