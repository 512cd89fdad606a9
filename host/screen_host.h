// ScreenHost: the part of a host that every host does alike.
//
// It keeps the ScreenModel and the installed handlers, and does output, the
// Enter wait of "\t", InputLine and AskYesNo on top of two primitives of the
// concrete host: WaitKey (the next character of the caller, blocking) and
// Flush (show the screen model). NodeHost and TestHost derive from it.
#pragma once

#include <map>
#include <utility>

#include "host/host_services.h"
#include "host/screen_model.h"

namespace grimbo {

class ScreenHost : public HostServices {
 public:
  void PutChar(char c) override;
  void PutString(std::string_view text) override;
  void PutGlyphs(std::string_view text) override;
  void GotoXY(int column, int row) override { screen_.GotoXY(column, row); }
  void SetColour(std::uint8_t attribute) override { screen_.SetColour(attribute); }

  std::string InputLine(int max, int mode) override;
  bool AskYesNo(bool default_yes) override;

  bool InstallHandler(HandlerType type, Handler handler) override;
  bool RemoveHandler(HandlerType type) override;

  const ScreenModel& screen() const { return screen_; }
  ScreenModel& screen() { return screen_; }

  /// The installed handler of a type, empty if none.
  const Handler& handler(HandlerType type) const;
  /// Swaps out every handler, for running a nested module, and back.
  std::map<int, Handler> TakeHandlers() { return std::exchange(handlers_, {}); }
  void RestoreHandlers(std::map<int, Handler> handlers) { handlers_ = std::move(handlers); }

  /// Ends the running module: the type-7 handler, then ModuleEnded.
  [[noreturn]] void EndModule(const std::string& why);

 protected:
  /// The next character typed by the caller; blocks; may end the module.
  virtual int WaitKey() = 0;
  /// Makes the screen model visible.
  virtual void Flush() {}

 private:
  void WaitForEnter();

  ScreenModel screen_;
  std::map<int, Handler> handlers_;
};

}  // namespace grimbo
