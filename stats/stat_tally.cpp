// The tally's index: open addressing over entry positions. A name field is
// read as words, cut at its zero, case folded and compared without a branch
// on its length or letters, and the hash mixes the same words: a tally spends
// most of its time here, a million times over for a long history.
#include "stats/stat_tally.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "stats/sort_by_count.h"

namespace grimbo {
namespace {

constexpr std::size_t kFirstSlots = 64;
constexpr std::size_t kBatch = 32;
constexpr int kEntryBits = 40;
constexpr std::uint64_t kEntryMask = (std::uint64_t{1} << kEntryBits) - 1;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

static_assert(kNameField == 26, "a field is read as three words and two bytes");

std::uint64_t Tag(std::uint64_t hash) { return hash >> kEntryBits << kEntryBits; }
std::size_t EntryOf(std::uint64_t slot) { return static_cast<std::size_t>(slot & kEntryMask); }

// A-Z to a-z in each byte of w; bytes from 0x80 on stay as they are.
std::uint64_t FoldCase(std::uint64_t w) {
  const std::uint64_t low = w & ~kHighBits;
  const std::uint64_t at_least_a = low + (0x80 - 'A') * kOnes;
  const std::uint64_t beyond_z = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = at_least_a & ~beyond_z & ~w & kHighBits;
  return w | (upper >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

template <std::size_t kBytes>
std::uint64_t Load(const char* at) {
  std::uint64_t w = 0;
  std::memcpy(&w, at, kBytes);
  return w;
}

// Keeps the bytes of w before its first zero, and none once a zero was seen;
// the bytes behind a field's zero mean nothing.
[[gnu::always_inline]] inline std::uint64_t Alive(std::uint64_t w, std::uint64_t& alive) {
  const std::uint64_t zeros = (w - kOnes) & ~w & kHighBits;  // the lowest flag is exact
  const std::uint64_t first = zeros & (~zeros + 1);
  w &= alive & ((first >> 7) - 1);
  alive &= -static_cast<std::uint64_t>(zeros == 0);
  return FoldCase(w);
}

// Word by word in registers: a round trip through memory would stall on
// store forwarding.
StatTally::FoldedName Fold(const char* field) {
  std::uint64_t alive = ~std::uint64_t{0};
  const std::uint64_t w0 = Alive(Load<8>(field), alive);
  const std::uint64_t w1 = Alive(Load<8>(field + 8), alive);
  const std::uint64_t w2 = Alive(Load<8>(field + 16), alive);
  const std::uint64_t w3 = Alive(Load<2>(field + 24), alive);
  return {w0, w1, w2, w3};
}

// Bit i set when byte i of field, before its zero, is a capital A-Z.
std::uint32_t Capitals(const char* field) {
  std::uint32_t capitals = 0;
  for (std::size_t i = 0; i < kNameField && field[i] != '\0'; ++i)
    if (field[i] >= 'A' && field[i] <= 'Z') capitals |= std::uint32_t{1} << i;
  return capitals;
}

bool Same(const StatTally::FoldedName& a, const StatTally::FoldedName& b) {
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
}

std::uint64_t Hash(const StatTally::FoldedName& name) {
  std::uint64_t h = 0;
  for (std::uint64_t w : name) h = (h ^ w) * 0x9E3779B97F4A7C15ull + (h >> 29);
  // The final mix of MurmurHash3, so the low bits (the home slot) and the
  // top bits (the tag) both depend on every byte.
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint64_t StatTally::HashOf(const FoldedName& name) { return Hash(name); }

void StatTally::Reserve(std::size_t more) {
  if ((keys_.size() + more) * 2 <= slots_.size()) return;
  std::size_t size = std::max(kFirstSlots, slots_.size());
  while ((keys_.size() + more) * 2 > size) size *= 2;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t at = 0; at < keys_.size(); ++at) {
    const std::uint64_t hash = Hash(keys_[at].name);
    std::size_t s = hash & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = Tag(hash) | (at + 1);
  }
}

[[gnu::always_inline]] inline std::size_t StatTally::Probe(const FoldedName& name,
                                                           std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = Tag(hash);
  std::size_t s = hash & mask;
  for (; slots_[s] != 0; s = (s + 1) & mask) {
    const Slot slot = slots_[s];
    if (Tag(slot) == tag && Same(keys_[EntryOf(slot) - 1].name, name)) break;
  }
  return s;
}

void StatTally::CountFolded(const char* field, const FoldedName& name, std::uint64_t hash) {
  const std::size_t s = Probe(name, hash);
  if (slots_[s] != 0) {
    ++keys_[EntryOf(slots_[s]) - 1].count;
    return;
  }
  keys_.push_back(Key{name, 1, Capitals(field)});
  slots_[s] = Tag(hash) | keys_.size();
}

bool StatTally::Join(const Key& key, std::uint64_t hash) {
  const std::size_t s = Probe(key.name, hash);
  if (slots_[s] != 0) {
    keys_[EntryOf(slots_[s]) - 1].count += key.count;
    return false;
  }
  keys_.push_back(key);
  slots_[s] = Tag(hash) | keys_.size();
  return true;
}

std::string StatTally::Spelling(std::size_t at) const {
  const Key& key = keys_[at];
  char bytes[sizeof key.name];
  std::memcpy(bytes, key.name.data(), sizeof bytes);
  std::string spelling(bytes, strnlen(bytes, kNameField));
  for (std::size_t i = 0; i < spelling.size(); ++i)
    if (key.capitals >> i & 1) spelling[i] = static_cast<char>(spelling[i] - ('a' - 'A'));
  return spelling;
}

template <typename HashOfName>
void StatTally::FetchBatch(std::uint64_t* hashes, std::size_t n, const HashOfName& hash_of) {
  Reserve(n);
  const std::size_t mask = slots_.size() - 1;
  // Ask for the home slots of the whole batch, then for their keys, so
  // the memory of many lookups arrives at once.
  for (std::size_t k = 0; k < n; ++k) {
    hashes[k] = hash_of(k);
    __builtin_prefetch(&slots_[hashes[k] & mask]);
  }
  for (std::size_t k = 0; k < n; ++k)
    if (const Slot home = slots_[hashes[k] & mask]; home != 0)
      __builtin_prefetch(&keys_[EntryOf(home) - 1]);
}

void StatTally::CountNames(const char* const* fields, std::size_t count) {
  FoldedName names[kBatch];
  std::uint64_t hashes[kBatch];
  while (count > 0) {
    const std::size_t n = std::min(count, kBatch);
    FetchBatch(hashes, n, [&](std::size_t k) {
      names[k] = Fold(fields[k]);
      return Hash(names[k]);
    });
    for (std::size_t k = 0; k < n; ++k) CountFolded(fields[k], names[k], hashes[k]);
    fields += n;
    count -= n;
  }
}

void StatTally::Add(const StatTally& other) {
  std::uint64_t hashes[kBatch];
  for (std::size_t from = 0; from < other.keys_.size(); from += kBatch) {
    const std::size_t n = std::min(kBatch, other.keys_.size() - from);
    FetchBatch(hashes, n, [&](std::size_t k) { return Hash(other.keys_[from + k].name); });
    for (std::size_t k = 0; k < n; ++k) Join(other.keys_[from + k], hashes[k]);
  }
  total_ += other.total_;
}

StatTable StatTally::Take() {
  StatTable table;
  table.total = std::exchange(total_, 0);
  table.entries.reserve(keys_.size());
  for (std::size_t at = 0; at < keys_.size(); ++at)
    table.entries.push_back({Spelling(at), keys_[at].count});
  keys_.clear();
  slots_.clear();
  return table;
}

StatTable StatTally::Top(std::size_t shown) const {
  std::vector<CountRef> refs(keys_.size());
  for (std::size_t at = 0; at < keys_.size(); ++at) refs[at] = {keys_[at].count, at};
  SortByCount(std::span(refs), shown);
  StatTable top;
  top.total = total_;
  top.entries.reserve(std::min(shown, refs.size()));
  for (std::size_t i = 0; i < refs.size() && i < shown; ++i)
    top.entries.push_back({Spelling(refs[i].entry), refs[i].count});
  return top;
}

}  // namespace grimbo
