// The cache reads the new tail with the one record reader, from the first
// record it has not counted, and feeds each block to the three tallies.
#include "web/tally_cache.h"

#include <sys/stat.h>

#include <span>

#include "common/curse_record.h"
#include "common/file_ops.h"
#include "common/record_stream.h"

namespace grimbo {
namespace {

constexpr StatKey kKeys[] = {StatKey::kVictim, StatKey::kCurser, StatKey::kPart};

}  // namespace

void TallyCache::Reset() {
  if (records_ != 0) ++generation_;
  tallies_ = {};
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
    for (std::size_t k = 0; k < std::size(kKeys); ++k) CountRecords(tallies_[k], block, kKeys[k]);
    records_ += static_cast<std::int64_t>(block.size());
    ++generation_;
  }
}

}  // namespace grimbo
