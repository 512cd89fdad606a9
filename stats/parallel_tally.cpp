// The steps of the parallel tally: count the runs on every thread at once,
// then join them. A run with few names is added to the run before it as
// soon as both are counted, pairwise like a tree: run t takes run t + 1,
// then t + 2, then t + 4, so new names append in the order they first
// appear, and the adding goes on while slower threads still count. Runs
// left with many names join on every thread: each splits its run into
// shares, joins one share over the runs and places its entries. A share's
// entries join in run order and each run's in its own first-appearance
// order, so a share lists its names by first appearance too; a name's place
// in the whole tally is then its place in its share plus the names of the
// other shares that appeared before it, found by walking those shares
// alongside.
#include "stats/parallel_tally.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/curse_record.h"
#include "common/file_ops.h"
#include "common/record_stream.h"
#include "stats/tally_records.h"

namespace grimbo {
namespace {

/// Runs work(0) .. work(n - 1) at once, work(0) on this thread; a thread
/// that cannot be started leaves its part to this one, which runs such
/// parts from the last down before part 0, so a part may wait for the parts
/// after it. The first exception thrown is thrown again here once all have
/// ended.
template <typename Work>
void OnThreads(unsigned n, const Work& work) {
  std::vector<std::exception_ptr> errors(n);
  auto guarded = [&](unsigned t) {
    try {
      work(t);
    } catch (...) {
      errors[t] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    unsigned started = 1;
    try {
      for (; started < n; ++started) threads.emplace_back(guarded, started);
    } catch (const std::system_error&) {
    }
    for (unsigned t = n; t-- > started;) guarded(t);
    guarded(0);
  }
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

/// An entry of a run: the run's number over its place in the run, so keys
/// order entries by their first appearance in the file.
constexpr int kPlaceBits = 40;
constexpr std::int64_t kRoomForNames = 1 << 18;
/// Names a run's index has room for from the start (256 KB of slots):
/// growing it step by step rehashes and reallocates while the others count.
constexpr std::int64_t kFirstIndexNames = 1 << 14;
/// Records a run reads at once (64 KB): a page a thread first touches costs
/// a fault, and the threads' faults wait on one another.
constexpr std::size_t kRunBuffered = 1236;
std::uint64_t FirstKey(std::size_t run, std::size_t at) {
  return std::uint64_t{run} << kPlaceBits | at;
}

/// A tally on a cache line of its own: a thread writes its tally's total and
/// ends for every record, and must not take the line from its neighbour.
struct alignas(64) Lone {
  StatTally tally;
};

/// What the threads of a tally know of one another's runs.
struct RunsDone {
  explicit RunsDone(unsigned runs) : whole(runs, 0), through(runs), counted(runs) {
    std::iota(through.begin(), through.end(), 1u);
  }
  std::vector<char> whole;                 ///< run t gave all its records
  std::vector<unsigned> through;           ///< the first run not added into run t
  std::vector<std::atomic<bool>> counted;  ///< run t's thread is done with it
};

}  // namespace

struct TallyJoin {
  /// The share a name belongs to, from hash bits 24 to 39: above the home
  /// slot of any index under 2^24 slots, below the tag's 24 bits.
  static std::size_t ShareOf(std::uint64_t hash, std::size_t shares) {
    return static_cast<std::size_t>(hash >> 24 & 0xFFFF) % shares;
  }

  /// Counts records first .. first + count - 1 into run; false when fewer came.
  static bool CountRun(StatTally& run, const std::string& path, StatKey key, std::int64_t first,
                       std::int64_t count) {
    // Room for a name a record, up to a bound for boards that commit memory
    // strictly: untouched memory costs nothing, and the entries need not
    // move as they grow.
    run.keys_.reserve(static_cast<std::size_t>(std::min(count, kRoomForNames)));
    run.Reserve(static_cast<std::size_t>(std::min(count, kFirstIndexNames)));
    FileOps files;
    RecordInput input(files, {path}, first, count, kRunBuffered);
    std::int64_t read = 0;
    for (auto block = input.NextBlock(); !block.empty(); block = input.NextBlock()) {
      CountRecords(run, block, key);
      read += static_cast<std::int64_t>(block.size());
    }
    return read == count;
  }

  /// Counts run t of the records, then adds the runs after it as their
  /// threads are done, while each holds at most add_names names.
  static void CountAndAdd(std::vector<Lone>& runs, RunsDone& done, unsigned t,
                          std::size_t add_names, const std::string& path, StatKey key,
                          std::int64_t records) {
    // Set however this ends, or the thread before would wait for ever.
    struct Counted {
      std::atomic<bool>& flag;
      ~Counted() {
        flag.store(true);
        flag.notify_one();
      }
    } counted{done.counted[t]};
    const auto threads = static_cast<unsigned>(runs.size());
    const std::int64_t first = records * t / threads;
    const std::int64_t end = records * (t + 1) / threads;
    done.whole[t] = CountRun(runs[t].tally, path, key, first, end - first);
    for (unsigned step = 1; t % (2 * step) == 0 && t + step < threads; step *= 2) {
      const unsigned next = t + step;
      done.counted[next].wait(false);
      if (done.through[t] != next || runs[next].tally.keys_.size() > add_names) return;
      runs[t].tally.Add(runs[next].tally);
      runs[next].tally = StatTally();  // freed here, not after the slowest thread
      done.through[t] = done.through[next];
    }
  }

  /// The places of run's entries in each share, in entry order.
  static std::vector<std::vector<std::size_t>> SplitRun(const StatTally& run, std::size_t shares) {
    std::vector<std::vector<std::size_t>> split(shares);
    for (std::size_t at = 0; at < run.keys_.size(); ++at)
      split[ShareOf(StatTally::HashOf(run.keys_[at].name), shares)].push_back(at);
    return split;
  }

  /// Joins share's entries of every run, in run order, into into; firsts
  /// gets each new entry's FirstKey.
  static void JoinShare(std::vector<Lone>& runs,
                        const std::vector<std::vector<std::vector<std::size_t>>>& splits,
                        std::size_t share, StatTally& into, std::vector<std::uint64_t>& firsts) {
    std::size_t most = 0;
    for (const auto& split : splits) most += split[share].size();
    into.Reserve(most);
    into.keys_.reserve(most);
    firsts.reserve(most);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      StatTally& run = runs[r].tally;
      for (std::size_t at : splits[r][share]) {
        const StatTally::Key& key = run.keys_[at];
        if (into.Join(key, StatTally::HashOf(key.name))) firsts.push_back(FirstKey(r, at));
      }
    }
  }

  /// Moves share's entries to their places in the whole tally, which has
  /// room for every entry of every share.
  static void PlaceShare(std::vector<Lone>& joined,
                         const std::vector<std::vector<std::uint64_t>>& firsts, std::size_t share,
                         StatTally& whole) {
    const std::vector<std::uint64_t>& mine = firsts[share];
    std::vector<std::size_t> walked(firsts.size(), 0);
    StatTally& from = joined[share].tally;
    for (std::size_t k = 0; k < mine.size(); ++k) {
      std::size_t place = k;
      for (std::size_t other = 0; other < firsts.size(); ++other) {
        if (other == share) continue;
        const std::vector<std::uint64_t>& theirs = firsts[other];
        std::size_t& w = walked[other];
        while (w < theirs.size() && theirs[w] < mine[k]) ++w;
        place += w;
      }
      whole.keys_[place] = from.keys_[k];
    }
  }

  static void Run(StatTally& tally, const std::string& path, StatKey key, unsigned threads,
                  std::size_t add_names) {
    const std::int64_t records =
        FileOps::SizeOf(path) / static_cast<std::int64_t>(sizeof(CurseRecord));
    std::vector<Lone> runs(threads);
    RunsDone done(threads);
    OnThreads(threads,
              [&](unsigned t) { CountAndAdd(runs, done, t, add_names, path, key, records); });
    if (std::find(done.whole.begin(), done.whole.end(), 0) != done.whole.end()) {
      TallyFileInOnePass(tally, path, key);
      return;
    }
    if (done.through[0] == threads) {
      tally = std::move(runs[0].tally);
      return;
    }
    // The runs added to others are empty now and join as nothing.

    std::vector<std::vector<std::vector<std::size_t>>> splits(threads);
    OnThreads(threads, [&](unsigned t) { splits[t] = SplitRun(runs[t].tally, threads); });
    std::vector<Lone> joined(threads);
    std::vector<std::vector<std::uint64_t>> firsts(threads);
    OnThreads(threads, [&](unsigned s) { JoinShare(runs, splits, s, joined[s].tally, firsts[s]); });

    std::size_t entries = 0;
    for (const Lone& share : joined) entries += share.tally.keys_.size();
    tally.keys_.resize(entries);
    for (const Lone& run : runs) tally.total_ += run.tally.total_;
    OnThreads(threads, [&](unsigned s) { PlaceShare(joined, firsts, s, tally); });
    // The index is built from the entries when the tally next counts.
    tally.slots_.clear();
  }
};

void TallyFileInParallel(StatTally& tally, const std::string& path, StatKey key, unsigned threads,
                         std::size_t add_names) {
  TallyJoin::Run(tally, path, key, std::max(threads, 1u), add_names);
}

}  // namespace grimbo
