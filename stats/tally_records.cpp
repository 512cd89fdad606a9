// The tally of the history file: one pass, a block of records at a time.
#include "stats/tally_records.h"

#include <algorithm>
#include <array>

#include "common/body_part.h"
#include "common/curse_record.h"
#include "common/file_ops.h"
#include "common/record_stream.h"
#include "stats/stat_tally.h"

namespace grimbo {
namespace {

constexpr std::size_t kBatch = 64;

/// The body-part names as name fields, zero-padded like a record's fields.
constexpr auto kPartFields = [] {
  std::array<std::array<char, kNameField>, kPartCount> fields{};
  for (std::size_t p = 0; p < fields.size(); ++p)
    kPartNames[p].copy(fields[p].data(), kNameField - 1);
  return fields;
}();

/// The name field a record is counted by; none for a part field that is no
/// body part.
const char* KeyField(const CurseRecord& record, StatKey key) {
  switch (key) {
    case StatKey::kVictim: return record.victim;
    case StatKey::kCurser: return record.curser;
    case StatKey::kPart: break;
  }
  return IsBodyPart(record.part) ? kPartFields[static_cast<std::size_t>(record.part)].data()
                                 : nullptr;
}

}  // namespace

std::optional<StatKey> StatKeyOf(char letter) {
  switch (letter) {
    case 'V':
    case 'v': return StatKey::kVictim;
    case 'C':
    case 'c': return StatKey::kCurser;
    case 'P':
    case 'p': return StatKey::kPart;
    default: return std::nullopt;
  }
}

void CountRecords(StatTally& tally, std::span<const CurseRecord> records, StatKey key) {
  // Names go to the tally in batches, which it looks up together.
  std::array<const char*, kBatch> fields;
  while (!records.empty()) {
    const std::size_t read = std::min(records.size(), kBatch);
    std::size_t n = 0;
    for (const CurseRecord& record : records.first(read)) {
      tally.CountRecord();
      if (const char* field = KeyField(record, key)) fields[n++] = field;
    }
    tally.CountNames(fields.data(), n);
    records = records.subspan(read);
  }
}

void TallyFile(StatTally& tally, const std::string& path, StatKey key) {
  FileOps files;
  RecordInput input(files, {path});
  for (auto block = input.NextBlock(); !block.empty(); block = input.NextBlock())
    CountRecords(tally, block, key);
}

StatTable TallyRecords(const std::string& path, StatKey key) {
  StatTally tally;
  TallyFile(tally, path, key);
  return tally.Take();
}

}  // namespace grimbo
