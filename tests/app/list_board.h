// The board that grimbo stats and grimbo bulletin are tested on, and the
// running of a command on it: User k cursed k times by Carl in part k % 6
// (78 curses), "user 12" standing in GRIMBO.ANO and shown as Somebody.
#pragma once

#include <string>
#include <vector>

#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/test_host.h"

namespace grimbo::testing {

inline void WriteHistory(const TestHost& host, const std::vector<CurseRecord>& records) {
  host.WriteFile("GRIMBO.STF", RecordBytes(records));
}

/// The twelve victims, then `more` records; ini goes on after the AnonStr line.
inline void WriteTwelveVictims(const TestHost& host, const std::vector<CurseRecord>& more = {},
                               const std::string& ini = "") {
  std::vector<CurseRecord> records;
  for (int k = 1; k <= 12; ++k)
    for (int n = 0; n < k; ++n)
      records.push_back(MakeCurseRecord("User " + std::to_string(k), "Carl", k % 6));
  records.insert(records.end(), more.begin(), more.end());
  WriteHistory(host, records);
  host.WriteFile("GRIMBO.ANO", "user 12\n");
  host.WriteIni("AnonStr=Somebody\n" + ini);
}

/// grimbo --sysdir <the host's directory> command args...
inline CommandResult RunOnBoard(const TestHost& host, const std::string& command,
                                std::vector<std::string> args) {
  args.insert(args.begin(), command);
  return RunGrimboOn(host.dir(), std::move(args));
}

}  // namespace grimbo::testing
