// The cache reads the new tail with the one record reader, from the first
// record it has not counted, and feeds each block to the three tallies.
#include "stats/tally_cache.h"

#include <sys/stat.h>

#include <array>
#include <span>

#include "common/curse_record.h"
#include "common/file_ops.h"
#include "common/record_stream.h"
#include "stats/stat_tally.h"
#include "stats/tally_records.h"

namespace grimbo {
namespace {

constexpr StatKey kKeys[] = {StatKey::kVictim, StatKey::kCurser, StatKey::kPart};

}  // namespace

struct TallyCache::Tallies {
  std::array<StatTally, 3> by_key;
};

TallyCache::TallyCache(std::string history_path)
    : path_(std::move(history_path)), tallies_(std::make_unique<Tallies>()) {}

TallyCache::~TallyCache() = default;

void TallyCache::Reset() {
  if (records_ != 0) ++generation_;
  tallies_->by_key = {};
  records_ = 0;
}

void TallyCache::Refresh() {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    Reset();  // no history: every list is empty
    return;
  }
  const auto whole = static_cast<std::int64_t>(st.st_size) / std::int64_t{sizeof(CurseRecord)};
  if (st.st_dev != device_ || st.st_ino != inode_ || whole < records_) Reset();
  device_ = st.st_dev;
  inode_ = st.st_ino;
  if (whole == records_) return;

  FileOps files;
  RecordInput input(files, {path_}, records_);
  for (auto block = input.NextBlock(); !block.empty(); block = input.NextBlock()) {
    for (std::size_t k = 0; k < std::size(kKeys); ++k)
      CountRecords(tallies_->by_key[k], block, kKeys[k]);
    records_ += static_cast<std::int64_t>(block.size());
    ++generation_;
  }
}

StatsList TallyCache::List(StatKey key, StatsRows rows, const std::string& anonymous,
                           const std::function<std::string()>& anon_str) const {
  return MakeStatsList(tallies_->by_key[static_cast<std::size_t>(key)], key, rows, anonymous,
                       anon_str);
}

}  // namespace grimbo
