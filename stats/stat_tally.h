// StatTally: counts names into a StatTable. Entries stay in the order their
// names first appear; a name is found through a hash index of its lower-cased
// form, so a tally costs one probe a record however many names there are, and
// memory grows with the distinct names, not with the records. An entry keeps
// its first spelling as the folded name and which of its letters were
// capitals: 48 bytes a name, and no string is made until a list shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "stats/stat_table.h"
#include "stats/stats_list.h"

namespace grimbo {

class StatTally {
 public:
  /// One whole record read; counted in the total whatever its key.
  void CountRecord() { ++total_; }
  /// For each name field in turn (26 bytes, the text up to its zero): adds 1
  /// to the entry whose name equals it, ASCII letter case ignored as
  /// NamesEqual compares, or appends a new entry with count 1. The index is
  /// fetched a batch ahead, so the tally does not wait for memory once a name.
  void CountNames(const char* const* fields, std::size_t count);
  /// Adds other, a tally of the records that follow this one's: its counts
  /// go to the entries of their names, and its new names are appended in
  /// its order, a batch at a time as CountNames looks names up.
  void Add(const StatTally& other);
  /// The table so far; the tally is empty afterwards.
  StatTable Take();
  /// The `shown` entries a list shows (all of them when there are fewer),
  /// in the order a whole SortByCount of the table puts them first, and the
  /// total; the tally goes on from where it was. Only counts are sorted,
  /// never names, and the sort stops once the shown places are settled.
  StatTable Top(std::size_t shown) const;
  /// Entries counted so far.
  std::size_t size() const { return keys_.size(); }
  /// Whole records counted so far.
  std::int64_t total() const { return total_; }

  /// A field's text case folded and zero-padded to 32 bytes: two fields hold
  /// equal names exactly when these are equal.
  using FoldedName = std::array<std::uint64_t, 4>;

 private:
  /// The parallel whole-file tally joins tallies entry by entry.
  friend struct TallyJoin;

  /// Each entry's folded name and count, in entry order; bit i of capitals
  /// is set when byte i of the first spelling was a capital A-Z.
  struct Key {
    FoldedName name;
    std::int64_t count;
    std::uint32_t capitals;
  };
  static_assert(sizeof(Key) == 48, "keys are read a cache line at a time");
  static_assert(kNameField <= 32, "a capital's place fits in capitals");
  /// The top 24 bits of a name's hash over its entry's position + 1 in 40
  /// bits; 0 is a free slot. Eight bytes a slot keep the index in cache.
  using Slot = std::uint64_t;

  static std::uint64_t HashOf(const FoldedName& name);
  /// The index slot that holds name, or the free slot where it goes.
  std::size_t Probe(const FoldedName& name, std::uint64_t hash) const;
  void CountFolded(const char* field, const FoldedName& name, std::uint64_t hash);
  /// Adds key's count to the entry of its name, or appends key; true when it
  /// appended. The index has room.
  bool Join(const Key& key, std::uint64_t hash);
  /// The first spelling of the entry at.
  std::string Spelling(std::size_t at) const;
  /// Makes room for `more` new names with the index at most half full; an
  /// empty index is built afresh from the entries.
  void Reserve(std::size_t more);
  /// Makes room for a batch of n names, fills hashes[k] with hash_of(k) and
  /// asks for their slots and keys ahead of the lookups.
  template <typename HashOfName>
  void FetchBatch(std::uint64_t* hashes, std::size_t n, const HashOfName& hash_of);

  std::int64_t total_ = 0;
  std::vector<Key> keys_;
  std::vector<Slot> slots_;
};

/// The list from a tally already made by key, such as one kept between
/// requests; GRIMBO.ANO is the file at anonymous. It costs the tally's
/// counts, not its names: only the shown entries are copied.
StatsList MakeStatsList(const StatTally& tally, StatKey key, StatsRows rows,
                        const std::string& anonymous, const std::function<std::string()>& anon_str);

}  // namespace grimbo
