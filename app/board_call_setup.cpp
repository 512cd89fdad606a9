// The locale's codeset and BOARD.INI.
#include "app/board_call_setup.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/sysop_support.h"
#include "board/board_settings.h"
#include "node/board_call.h"
#include "node/module_registry.h"

namespace grimbo {
namespace {

/// The locale that names the character type, as setlocale would pick it:
/// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string CtypeLocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "";
}

/// True for "UTF-8", "utf8", "UTF8" and the like.
bool IsUtf8Codeset(std::string_view codeset) {
  std::string plain;
  for (const char c : codeset)
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

/// The codeset part of a locale name: "en_US.UTF-8@euro" gives "UTF-8".
std::string_view CodesetOfName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  name.remove_prefix(dot + 1);
  return name.substr(0, name.find('@'));
}

}  // namespace

RenderOptions ScreenOptionsOf(const AppOptions& options) {
  RenderOptions render;
  render.ice = options.ice;
  if (!options.charset.empty()) {
    // The sysop who names CP437 names a CP437 terminal: 0x80-0x9F are letters.
    render.charset = options.charset == "cp437" ? Charset::kCp437Bbs : Charset::kUtf8;
    return render;
  }
  // The C locale says nothing of the terminal: UTF-8, as today's terminals
  // are. A locale that is named but not installed (setlocale fails) still
  // says the terminal's charset in its name.
  const std::string name = CtypeLocaleName();
  bool utf8 = true;
  if (!name.empty() && name != "C" && name != "POSIX") {
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      const char* codeset = nl_langinfo(CODESET);
      utf8 = codeset && IsUtf8Codeset(codeset);
    } else {
      utf8 = IsUtf8Codeset(CodesetOfName(name));
    }
  }
  render.charset = utf8 ? Charset::kUtf8 : Charset::kCp437;
  return render;
}

CallSetup BoardCallSetup(const std::string& dir, int node, const AppOptions& options) {
  RequireNode(dir, node);
  const BoardSettings settings = ReadBoardSettings(dir);
  CallSetup setup = CallSetupOf(dir, settings, node);
  setup.render = ScreenOptionsOf(options);
  return setup;
}

void TakeCallNode(CallSetup& setup, std::optional<int> node) {
  if (node) {
    setup.node = *node;
    setup.node_lock = std::make_shared<NodeCallLock>(setup.dir, *node);
    if (setup.node_lock->in_use()) throw CLI::RuntimeError(NodeInUseText(*node), 1);
    return;
  }
  std::unique_ptr<NodeCallLock> lock;
  setup.node = TakeLowestFreeNode(setup.dir, setup.node_count, lock);
  if (setup.node == 0)
    throw CLI::RuntimeError("every node of the board (1 to " + std::to_string(setup.node_count) +
                                ") is in use by another call",
                            1);
  setup.node_lock = std::move(lock);
}

void RequireModule(const std::string& module) {
  if (!FindModule(module))
    throw CLI::RuntimeError(
        "no module named \"" + Printable(module) + "\" (there are " + ModuleNames() + ")", 1);
}

}  // namespace grimbo
