// TallyCache: the three tallies of GRIMBO.STF kept between requests, so a
// page costs the records appended since the last one, not a read of the whole
// history. The file is only ever appended to; a file that shrank or was
// replaced is tallied again from its start.
//
// It reads without the busy flag, as GR_STATS does: a record being appended
// shows as a short piece at the end, which is left for the next request.
#pragma once

#include <sys/types.h>
#include <array>
#include <cstdint>
#include <string>

#include "stats/stat_table.h"
#include "stats/stat_tally.h"
#include "stats/tally_records.h"

namespace grimbo {

class TallyCache {
 public:
  explicit TallyCache(std::string history_path) : path_(std::move(history_path)) {}

  /// Brings the tallies up to date with the file's whole records.
  void Refresh();
  /// The tally of one list as of the last Refresh.
  const StatTally& Tally(StatKey key) const { return tallies_[static_cast<std::size_t>(key)]; }
  /// Whole records counted so far.
  std::int64_t records() const { return records_; }
  /// Goes up whenever a Refresh changed a tally: what was made from the
  /// tallies at one generation holds until the next.
  std::uint64_t generation() const { return generation_; }

 private:
  void Reset();

  std::string path_;
  std::array<StatTally, 3> tallies_;  ///< by StatKey
  std::int64_t records_ = 0;
  std::uint64_t generation_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace grimbo
