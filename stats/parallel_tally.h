// TallyFileInParallel: the tally of a whole history file on a few threads.
// Each thread counts one run of the records into a tally of its own; then
// the runs are added up in file order, by one thread when they hold few
// names. With many, each thread takes a share of the names (by their hash)
// and adds that share up over the runs; last, every name is put at the
// place of its first appearance in the file. What comes out is, entry for entry, what one
// pass over the file gives: the same names, spellings, counts and order, so
// the same sort.
#pragma once

#include <cstddef>
#include <string>

#include "stats/stat_tally.h"
#include "stats/stats_list.h"

namespace grimbo {

/// Names in the later runs up to which one thread joins them faster than
/// several: each share's thread, split and placing cost more than they save.
inline constexpr std::size_t kJoinOnOneThread = 1 << 16;

/// Tallies the whole records of the history file at path by key into an
/// empty tally on `threads` threads. A missing file adds nothing; a file
/// that gives fewer records than it held at the start is tallied again in
/// one pass, so a failed or cut read counts as it does there. The runs join
/// on one thread when the later ones hold at most join_on_one_thread names.
void TallyFileInParallel(StatTally& tally, const std::string& path, StatKey key, unsigned threads,
                         std::size_t join_on_one_thread = kJoinOnOneThread);

}  // namespace grimbo
