// The tally of the history file: one pass, a block of records at a time.
#include "stats/tally_records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>

#include "common/body_part.h"
#include "common/curse_record.h"
#include "common/file_ops.h"
#include "common/record_stream.h"
#include "stats/parallel_tally.h"
#include "stats/stat_tally.h"

namespace grimbo {
namespace {

constexpr std::size_t kBatch = 64;
/// Threads for a whole file: one more for each run of this many records,
/// below which starting a thread costs more than it saves, up to a few, so
/// a list asked for on a busy board leaves the other cores to the callers.
constexpr std::int64_t kRecordsPerThread = 1 << 17;
constexpr std::int64_t kMostThreads = 8;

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
  const std::int64_t records = FileOps::SizeOf(path) / std::int64_t{sizeof(CurseRecord)};
  const auto threads = static_cast<unsigned>(std::min<std::int64_t>(
      {std::thread::hardware_concurrency(), kMostThreads, records / kRecordsPerThread}));
  if (threads > 1 && tally.size() == 0 && tally.total() == 0)
    TallyFileInParallel(tally, path, key, threads);
  else
    TallyFileInOnePass(tally, path, key);
}

void TallyFileInOnePass(StatTally& tally, const std::string& path, StatKey key) {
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
