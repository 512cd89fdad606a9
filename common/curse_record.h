// CurseRecord: the 53-byte record of one curse, as GRIMBO.CRS, GRIMBO.STF and
// GRIMBO.TMP hold it back to back. Other nodes and older files rely on the
// layout, so it is checked here at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grimbo {

inline constexpr std::size_t kNameField = 26;  ///< 25 characters and a zero

struct CurseRecord {
  char victim[kNameField];
  char curser[kNameField];
  std::uint8_t part;
};

static_assert(sizeof(CurseRecord) == 53);
static_assert(offsetof(CurseRecord, victim) == 0);
static_assert(offsetof(CurseRecord, curser) == 26);
static_assert(offsetof(CurseRecord, part) == 52);
static_assert(alignof(CurseRecord) == 1);

/// A record with both names cut to 25 characters and zero-filled fields.
CurseRecord MakeCurseRecord(std::string_view victim, std::string_view curser, int part);

/// The text of a name field, up to its zero (never past the field).
std::string_view FieldText(const char (&field)[kNameField]);

/// Copies name into a field: at most 25 characters, zero-filled.
void SetField(char (&field)[kNameField], std::string_view name);

}  // namespace grimbo
