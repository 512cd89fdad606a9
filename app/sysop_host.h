// SysopHost: the host of a sysop's command that changes the curse files
// (grimbo user delete). It has no caller, as PaperHost, but the board's own
// SYSTEM.LOG, the marks of USERS.DB, GRIMBO.INI and a real clock, so the
// modules' file steps (the busy flag and its wait, RecoverCurseFiles,
// PendingRewrite) run on it exactly as they run on a node, and nothing of
// the curse files is changed any other way.
#pragma once

#include <string>

#include "board/user_base.h"
#include "host/paper_host.h"
#include "node/call_clock.h"
#include "node/system_log.h"

namespace grimbo {

class SysopHost : public PaperHost {
 public:
  /// The log's lines are node 0's, as the server's own are.
  SysopHost(const std::string& dir, UserBase& users);

  void Pause(std::uint32_t milliseconds) override;
  void LogLine(int level, std::string_view text) override;
  bool ReadMarks(std::string_view token, std::vector<std::int64_t>& records) override;
  bool ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                       std::size_t max) override;
  std::uint32_t TickCount() override { return clock_.TickCount(); }

 private:
  UserBase& users_;
  SystemLog log_;
  CallClock clock_{0};  ///< the ticks only
};

}  // namespace grimbo
