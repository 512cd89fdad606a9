// Files as bytes for the tests: a whole file read back, and curse records as
// they stand in GRIMBO.CRS, GRIMBO.STF or GRIMBO.TMP, or appended to one.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/curse_record.h"

namespace grimbo::testing {

/// Every byte of the file at path; empty when there is none.
inline std::string WholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The 53 bytes of a record.
inline std::string RecordBytes(const CurseRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

/// Records back to back.
inline std::string RecordBytes(const std::vector<CurseRecord>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()),
                     records.size() * sizeof(CurseRecord));
}

/// Appends one record to the file at path, as a placement leaves it.
inline bool AppendRecord(const std::filesystem::path& path, const CurseRecord& record) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(&record), sizeof record);
  return static_cast<bool>(out.flush());
}

}  // namespace grimbo::testing
