// TallyCache: the three tallies of GRIMBO.STF kept between requests, so a
// page costs the records appended since the last one, not a read of the whole
// history. The file is only ever appended to; a file that shrank or was
// replaced is tallied again from its start.
//
// It reads without the busy flag, as GR_STATS does: a record being appended
// shows as a short piece at the end, which is left for the next request.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "stats/stats_list.h"

namespace grimbo {

class TallyCache {
 public:
  explicit TallyCache(std::string history_path);
  ~TallyCache();
  TallyCache(const TallyCache&) = delete;
  TallyCache& operator=(const TallyCache&) = delete;

  /// Brings the tallies up to date with the file's whole records.
  void Refresh();
  /// One list as of the last Refresh, built and anonymised as BuildStatsList
  /// builds it; GRIMBO.ANO is the file at anonymous.
  StatsList List(StatKey key, StatsRows rows, const std::string& anonymous,
                 const std::function<std::string()>& anon_str) const;
  /// Whole records counted so far.
  std::int64_t records() const { return records_; }
  /// Goes up whenever a Refresh changed a tally: what was made from the
  /// tallies at one generation holds until the next.
  std::uint64_t generation() const { return generation_; }

 private:
  struct Tallies;  ///< one StatTally by StatKey
  void Reset();

  std::string path_;
  std::unique_ptr<Tallies> tallies_;
  std::int64_t records_ = 0;
  std::uint64_t generation_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace grimbo
