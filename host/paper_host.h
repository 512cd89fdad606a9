// PaperHost: a host with no caller, for drawing a module's screen into a
// ScreenModel and writing it out (the bulletins of grimbo bulletin). A
// screen drawn on it may write and colour text only: any wait for a key,
// store or menu call ends the drawing with ModuleEnded.
#pragma once

#include "host/screen_host.h"

namespace grimbo {

class PaperHost : public ScreenHost {
 public:
  HostData& Data() override { return data_; }
  int PollKey() override { return 0; }
  int KeySource() override { return 1; }
  void Pause(std::uint32_t) override {}
  void LogLine(int, std::string_view) override {}
  int TimeLeft() override { return 0; }
  void AdjustTime(int) override {}
  void UserLimitsChanged() override { NoCaller(); }
  StoreResult CommitLimits(const StoreMark&) override { NoCaller(); }
  bool ReadMarks(std::string_view, std::vector<std::int64_t>&) override { return false; }
  bool ReadUserRecord(UserRecord&, std::int32_t) override { return false; }
  int FuzzyMatch(std::string_view, std::string_view, int) override { return -1; }
  void RunMenuFunction(int, std::string_view) override { NoCaller(); }
  bool ReadConfigValue(const std::string&, std::string_view, std::string& value,
                       std::size_t) override {
    value.clear();
    return false;
  }
  std::uint32_t TickCount() override { return 0; }

 protected:
  int WaitKey() override { NoCaller(); }

 private:
  [[noreturn]] static void NoCaller() { throw ModuleEnded("no caller on paper"); }

  HostData data_;
};

}  // namespace grimbo
