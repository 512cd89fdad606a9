#include "common/curse_record.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/file_handle.h"

namespace grimbo {

void SetField(char (&field)[kNameField], std::string_view name) {
  std::memset(field, 0, kNameField);
  std::memcpy(field, name.data(), std::min(name.size(), kNameField - 1));
}

std::string_view FieldText(const char (&field)[kNameField]) {
  return {field, strnlen(field, kNameField)};
}

CurseRecord MakeCurseRecord(std::string_view victim, std::string_view curser, int part) {
  CurseRecord record{};
  SetField(record.victim, victim);
  SetField(record.curser, curser);
  record.part = static_cast<std::uint8_t>(part);
  return record;
}

bool AppendCurseRecord(const std::string& path, const CurseRecord& record) {
  // A piece left by a write that failed half-way (a full disk) would put
  // every later record out of step: cut it off first, and after a failure
  // cut back to the whole records.
  std::error_code error;
  std::uintmax_t whole = std::filesystem::file_size(path, error);
  if (error) whole = 0;
  whole -= whole % sizeof(CurseRecord);
  if (!error) std::filesystem::resize_file(path, whole, error);
  FileHandle file(path, "ab");
  if (!file) return false;
  const bool written = std::fwrite(&record, sizeof record, 1, file.get()) == 1;
  if (file.Close() && written) return true;
  std::filesystem::resize_file(path, whole, error);
  return false;
}

}  // namespace grimbo
