// GRIMBO.STF contents for the statistics tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/curse_record.h"
#include "tests/support/file_bytes.h"

namespace grimbo::testing {

/// One record per victim name, cursed by Carl in the head.
inline std::string VictimHistory(const std::vector<std::string_view>& victims) {
  std::vector<CurseRecord> records;
  for (std::string_view v : victims) records.push_back(MakeCurseRecord(v, "Carl", 0));
  return RecordBytes(records);
}

}  // namespace grimbo::testing
