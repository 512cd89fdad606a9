// The shared pieces of the sysop's commands.
#include "app/sysop_support.h"

#include <cstdio>
#include <optional>

#include "board/board_init.h"
#include "board/board_settings.h"
#include "host/sysop_text.h"
#include "host/utf8_cp437.h"

namespace grimbo {

// Runs a command's work and turns other exceptions into CLI errors, so the helpers below just
// throw on bad input. Names come in through Cp437Name, are measured as CP437, and go back through
// PrintableName when an error quotes them; finished messages go through Printable.
std::function<void()> Reporting(std::function<void()> work) {
  return [work = std::move(work)] {
    try {
      work();
    } catch (const CLI::Error&) {
      // CLI::Error is a std::exception too, so it must be caught first to keep its own exit code
      // and not be escaped twice.
      throw;
    } catch (const std::exception& e) {
      throw CLI::RuntimeError(Printable(e.what()), 1);  // may quote a name
    }
  };
}

std::string CheckedSystemDirectory(const AppOptions& options) {
  const std::string dir = SystemDirectory(options);
  RequireSystemDirectory(dir);
  return dir;
}

std::string ReadableSystemDirectory(const AppOptions& options) {
  const std::string dir = SystemDirectory(options);
  RequireSystemDirectory(dir, false);
  return dir;
}

void RequireNode(const std::string& dir, int node) {
  const int nodes = ReadBoardSettings(dir).nodes;
  if (node < 1 || node > nodes)
    throw CLI::RuntimeError("the board has nodes 1 to " + std::to_string(nodes) +
                                " (Nodes in BOARD.INI), not node " + std::to_string(node),
                            1);
}

std::string Printable(std::string_view text) { return SysopText(text); }

std::string PrintableName(std::string_view cp437) { return SysopCp437(cp437); }

void NoSuchUser(std::string_view name) {
  throw CLI::RuntimeError("no user named \"" + PrintableName(name) + "\"", 1);
}

CLI::Validator Cp437Name() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::string lacking;
        const std::optional<std::string> cp437 = Utf8ToCp437(value, &lacking);
        if (!cp437)
          return "\"" + lacking + "\" is no character of CP437, the board's character set";
        // CLI11 keeps the value as rewritten here, and the empty return accepts it. An é shrinks
        // from two bytes to one.
        value = *cp437;
        return {};
      },
      "", "CP437");
}

// Expects text already in CP437, where size() counts characters: 25 pass, 26 are refused.
void CheckName(std::string_view text, const char* what, bool may_be_empty) {
  // A CurseRecord field and InputLine hold 25 characters.
  if (text.size() > 25)
    throw CLI::RuntimeError(
        std::string(what) + " \"" + PrintableName(text) + "\" is longer than 25 characters", 1);
  // The search finds nothing in an empty text or in one of blanks only, so one test covers both.
  if (!may_be_empty && text.find_first_not_of(' ') == std::string_view::npos)
    throw CLI::RuntimeError(std::string(what) + " must not be empty", 1);
}

}  // namespace grimbo
