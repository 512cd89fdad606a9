// The locale's codeset and BOARD.INI.
#include "app/board_call_setup.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "app/sysop_support.h"
#include "board/board_settings.h"
#include "node/module_registry.h"

namespace grimbo::app {
namespace {

bool NoLocaleSet() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0)
      return false;
  }
  return true;
}

}  // namespace

RenderOptions ScreenOptionsOf(const AppOptions& options) {
  RenderOptions render;
  render.ice = options.ice;
  if (!options.charset.empty()) {
    render.charset = options.charset == "cp437" ? Charset::kCp437 : Charset::kUtf8;
    return render;
  }
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = NoLocaleSet() || (codeset && std::strcmp(codeset, "UTF-8") == 0);
  render.charset = utf8 ? Charset::kUtf8 : Charset::kCp437;
  return render;
}

CallSetup BoardCallSetup(const std::string& dir, int node, const AppOptions& options) {
  const BoardSettings settings = ReadBoardSettings(dir);
  if (node < 1 || node > settings.nodes)
    throw CLI::RuntimeError("the board has nodes 1 to " + std::to_string(settings.nodes) +
                                " (Nodes in BOARD.INI), not node " + std::to_string(node),
                            1);
  CallSetup setup;
  setup.dir = dir;
  setup.node = node;
  setup.node_count = settings.nodes;
  setup.idle_minutes = settings.idle_minutes;
  setup.fuzzy_rate = settings.fuzzy_rate;
  setup.write_stall = std::chrono::seconds(settings.stall_seconds);
  setup.render = ScreenOptionsOf(options);
  return setup;
}

void RequireModule(const std::string& module) {
  if (!FindModule(module))
    throw CLI::RuntimeError("no module named \"" + Printable(module) + "\" (there are " + ModuleNames() + ")",
                            1);
}

}  // namespace grimbo::app
