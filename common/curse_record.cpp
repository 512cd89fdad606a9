/*
 * Builds fixed-size curse records with zero-padded names and reads names back from their fields.
 */
#include "common/curse_record.h"

#include <algorithm>
#include <cstring>

namespace grimbo {

void SetField(char (&field)[kNameField], std::string_view name) {
  // Clears old bytes first, so name must not be a view into this same field.
  std::memset(field, 0, kNameField);
  // A 30-character name copies min(30, 25) = 25 bytes, leaving byte 25 zero.
  std::memcpy(field, name.data(), std::min(name.size(), kNameField - 1));
}

std::string_view FieldText(const char (&field)[kNameField]) {
  // Without a zero in the field, the length stops at 26.
  return {field, strnlen(field, kNameField)};
}

CurseRecord MakeCurseRecord(std::string_view victim, std::string_view curser, int part) {
  CurseRecord record{};
  SetField(record.victim, victim);
  SetField(record.curser, curser);
  record.part = static_cast<std::uint8_t>(part);
  return record;
}

}  // namespace grimbo
