// Output, line input and the yes/no question as a board's host does them.
#include "host/screen_host.h"

#include <utility>

namespace grimbo {

// Turns output calls into changes of the screen model and builds line input and the yes/no
// question on WaitKey. The routines that wait call Flush before they block, since drawing into the
// model shows the caller nothing by itself. Handlers sit in a map by type, and EndModule takes the
// cleanup one out of it before it throws.
void ScreenHost::PutChar(char c) {
  if (c == '\t') {
    WaitForEnter();
    return;
  }
  screen_.Put(static_cast<std::uint8_t>(c));
}

void ScreenHost::PutString(std::string_view text) {
  for (char c : text) PutChar(c);
}

void ScreenHost::PutGlyphs(std::string_view text) {
  for (char c : text) screen_.PutGlyph(static_cast<std::uint8_t>(c));
}

void ScreenHost::WaitForEnter() {
  Flush();
  while (WaitKey() != 13) {
  }
}

std::string ScreenHost::InputLine(int max, int /*mode*/) {
  std::string line;
  // One place of max is kept back, so a max of 10 takes nine characters; a max of 1 or less takes
  // none, yet the loop still waits for Enter.
  const std::size_t longest = max > 1 ? static_cast<std::size_t>(max - 1) : 0;
  Flush();
  for (;;) {
    const int key = WaitKey() & 0xFF;
    if (key == 13) break;
    if (key == 8 || key == 127) {
      if (!line.empty()) {
        line.pop_back();
        screen_.Backspace();
        Flush();
      }
      continue;
    }
    if (key < 32 || line.size() >= longest) continue;
    line.push_back(static_cast<char>(key));
    screen_.Put(static_cast<std::uint8_t>(key));
    Flush();
  }
  return line;
}

bool ScreenHost::AskYesNo(bool default_yes) {
  Flush();
  bool yes = default_yes;
  for (;;) {
    const int key = WaitKey() & 0xFF;
    if (key == 'y' || key == 'Y') {
      yes = true;
      break;
    }
    if (key == 'n' || key == 'N') {
      yes = false;
      break;
    }
    if (key == 13) break;
  }
  screen_.Write(yes ? "Yes" : "No");
  Flush();
  return yes;
}

bool ScreenHost::InstallHandler(HandlerType type, Handler handler) {
  if (type != kKeyHook && type != kCleanup) return false;
  handlers_[type] = std::move(handler);
  return true;
}

bool ScreenHost::RemoveHandler(HandlerType type) { return handlers_.erase(type) > 0; }

const Handler& ScreenHost::handler(HandlerType type) const {
  static const Handler kNone;
  auto it = handlers_.find(type);
  return it == handlers_.end() ? kNone : it->second;
}

void ScreenHost::EndModule(const std::string& why) {
  if (Handler cleanup = handler(kCleanup)) {
    // Removed before the call, so a cleanup handler that itself reaches EndModule finds none
    // installed and is not run again.
    RemoveHandler(kCleanup);
    cleanup(0);
  }
  Flush();
  throw ModuleEnded(why);
}

}  // namespace grimbo
