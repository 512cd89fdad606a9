// GRIMBO.STF contents for the statistics tests: records back to back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/curse_record.h"

namespace grimbo::testing {

inline std::string HistoryBytes(const std::vector<CurseRecord>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(CurseRecord));
}

/// One record per victim name, cursed by Carl in the head.
inline std::string VictimHistory(const std::vector<std::string_view>& victims) {
  std::vector<CurseRecord> records;
  for (std::string_view v : victims) records.push_back(MakeCurseRecord(v, "Carl", 0));
  return HistoryBytes(records);
}

}  // namespace grimbo::testing
