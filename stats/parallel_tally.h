// TallyFileInParallel: the tally of a whole history file on a few threads.
// Each thread counts one run of the records into a tally of its own; then
// each takes a share of the names (by their hash) and adds that share up
// over the runs in file order; last, every name is put at the place of its
// first appearance in the file. What comes out is, entry for entry, what one
// pass over the file gives: the same names, spellings, counts and order, so
// the same sort.
#pragma once

#include <string>

#include "stats/stat_tally.h"
#include "stats/stats_list.h"

namespace grimbo {

/// Tallies the whole records of the history file at path by key into an
/// empty tally on `threads` threads. A missing file adds nothing; a file
/// that gives fewer records than it held at the start is tallied again in
/// one pass, so a failed or cut read counts as it does there.
void TallyFileInParallel(StatTally& tally, const std::string& path, StatKey key, unsigned threads);

}  // namespace grimbo
