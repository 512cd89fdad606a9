// TallyRecords: counts the CurseRecords of GRIMBO.STF by victim, by curser or
// by body part, the three lists of the statistics.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/curse_record.h"
#include "stats/stat_table.h"
#include "stats/stat_tally.h"
#include "stats/stats_list.h"

namespace grimbo {

/// V, C or P in either case; anything else selects no list.
std::optional<StatKey> StatKeyOf(char letter);

/// Reads every whole record of the history file at path and counts it by
/// key. A missing file, or a short piece at its end, adds nothing. A record
/// whose part field is no body part counts in the total only: the part list
/// has no line for it.
StatTable TallyRecords(const std::string& path, StatKey key);
/// TallyRecords into a tally, which the lists take their top entries from.
/// A long history counted into an empty tally is shared out among a few
/// threads, for the same result.
void TallyFile(StatTally& tally, const std::string& path, StatKey key);
/// TallyFile on this thread alone, one record after another.
void TallyFileInOnePass(StatTally& tally, const std::string& path, StatKey key);

/// Counts whole records into tally by key, as TallyRecords counts each; for
/// a tally that is kept and fed the new records of the file as they come.
void CountRecords(StatTally& tally, std::span<const CurseRecord> records, StatKey key);

}  // namespace grimbo
