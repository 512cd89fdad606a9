// TallyFileInParallel: the tally of a whole history file on a few threads.
// Each thread counts one run of the records into a tally of its own; then
// the runs are added up in file order: a run with few names is added to the
// runs before it by the thread that counted those. Runs left with many
// names are shared out: each thread takes a share of the names (by their
// hash) and adds that share up over the runs; last, every name is put at
// the place of its first appearance in the file. What comes out is, entry
// for entry, what one pass over the file gives: the same names, spellings,
// counts and order, so the same sort.
#pragma once

#include <cstddef>
#include <string>

#include "stats/stat_tally.h"
#include "stats/stats_list.h"

namespace grimbo {

/// Names a run may hold to be added to the run before it by one thread:
/// below this, the shares' split and placing cost more than they save.
inline constexpr std::size_t kAddRunNames = 1 << 15;

/// Tallies the whole records of the history file at path by key into an
/// empty tally on `threads` threads. A missing file adds nothing; a file
/// that gives fewer records than it held at the start is tallied again in
/// one pass, so a failed or cut read counts as it does there. A run is
/// added to the one before it while it holds at most add_names names.
void TallyFileInParallel(StatTally& tally, const std::string& path, StatKey key, unsigned threads,
                         std::size_t add_names = kAddRunNames);

}  // namespace grimbo
