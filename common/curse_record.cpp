#include "common/curse_record.h"

#include <algorithm>
#include <cstring>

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
  FileHandle file(path, "ab");
  if (!file) return false;
  const bool written = std::fwrite(&record, sizeof record, 1, file.get()) == 1;
  return file.Close() && written;
}

}  // namespace grimbo
