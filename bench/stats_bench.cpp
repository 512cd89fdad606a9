// The statistics tally against a history of 1,000,000 curses on 10,000
// victims: reading the file once (read(2) in 256 KB blocks, as cat does) is
// the floor, the tally that compares each record with every entry is the old
// way. Goals: tally and sort under 3 times the read, over 100 times faster
// than the old way, and a table that grows with the distinct keys, not with
// the records (table_bytes, the heap the tally holds: the same for 100,000
// and 1,000,000 records on 10,000 victims, less for 1,000 victims).
//
// As whole processes: `grimbo stats victims` on the 1,000,000 curses against
// `cat GRIMBO.STF >/dev/null`, goal under 3x, the two run in turn; and the
// same with 500,000 distinct victims.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/curse_record.h"
#include "common/file_handle.h"
#include "common/file_ops.h"
#include "common/name_list.h"
#include "common/record_stream.h"
#include "stats/sort_by_count.h"
#include "stats/stat_tally.h"
#include "stats/tally_records.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/percentile.h"

namespace grimbo {
namespace {

constexpr int kRecords = 1000000;
constexpr int kVictims = 10000;

/// A history file of `records` curses on `victims` victims, removed at the end.
class HistoryFile {
 public:
  HistoryFile(const std::string& path, int records, int victims = kVictims) : path_(path) {
    std::mt19937 random(4);
    std::vector<CurseRecord> all;
    all.reserve(static_cast<std::size_t>(records));
    for (int r = 0; r < records; ++r)
      all.push_back(MakeCurseRecord(
          "User " + std::to_string(random() % static_cast<unsigned>(victims)),
          "Curser " + std::to_string(random() % 500), static_cast<int>(random() % 6)));
    FileHandle file(path, "wb");
    std::fwrite(all.data(), sizeof(CurseRecord), all.size(), file.get());
  }
  ~HistoryFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void ReadOnce(benchmark::State& state, const std::string& path) {
  std::vector<char> buffer(kRecordBuffer);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    long total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
}

// What a list costs: the tally, then the top ten.
void TallyAndSort(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    StatTally tally;
    TallyFile(tally, path, StatKey::kVictim);
    benchmark::DoNotOptimize(tally.Top(kShownEntries).entries.data());
  }
}

/// Every record of the file at path, a block at a time.
template <typename Each>
void ForEachRecord(const std::string& path, Each each) {
  FileOps files;
  RecordInput input(files, {path});
  for (auto block = input.NextBlock(); !block.empty(); block = input.NextBlock())
    for (const CurseRecord& record : block) each(record);
}

// cat and grimbo stats in turn, a round at a time, so both meet the machine
// in the same state however its load drifts; each time is the median of
// its rounds.
void StatsAgainstCat(benchmark::State& state, const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  std::vector<double> cat, stats;
  for (auto _ : state) {
    cat.push_back(testing::RunTimed("/bin/cat", {path}).ms);
    stats.push_back(testing::RunTimed("", {"--sysdir", dir, "stats", "victims"}).ms);
  }
  const double cat_ms = testing::Percentile(cat, 0.5);
  const double stats_ms = testing::Percentile(stats, 0.5);
  state.counters["cat_ms"] = cat_ms;
  state.counters["stats_ms"] = stats_ms;
  state.counters["stats_per_cat"] = stats_ms / cat_ms;
}

// The tally as first written: each record against every entry from the first.
void CompareWithEveryEntry(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    StatTable table;
    ForEachRecord(path, [&](const CurseRecord& record) {
      ++table.total;
      const std::string_view key = FieldText(record.victim);
      std::size_t at = 0;
      while (at < table.entries.size() && !NamesEqual(table.entries[at].name, key)) ++at;
      if (at < table.entries.size())
        ++table.entries[at].count;
      else
        table.entries.push_back({std::string(key), 1});
    });
    SortByCount(table);
    benchmark::DoNotOptimize(table.entries.data());
  }
}

// Heap in use by the tally (entries and index) just before it hands over.
void TableBytes(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    StatTally tally;
    ForEachRecord(path, [&](const CurseRecord& record) {
      tally.CountRecord();
      const char* field = record.victim;
      tally.CountNames(&field, 1);
    });
    state.counters["table_bytes"] = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(tally.Take());
  }
}

/// The console report, then the two ratios of the goals.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
      if (const auto ratio = run.counters.find("stats_per_cat"); ratio != run.counters.end())
        per_cat_[run.run_name.function_name] = ratio->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double read = ms_["read_once"], tally = ms_["tally_and_sort"],
                 naive = ms_["compare_with_every_entry"];
    if (read > 0 && tally > 0)
      std::printf("tally and sort / read once: %.2f (goal under 3)\n", tally / read);
    if (tally > 0 && naive > 0)
      std::printf("compare with every entry / tally and sort: %.0f (goal over 100)\n",
                  naive / tally);
    for (const auto& [name, ratio] : per_cat_)
      std::printf("%s, stats / cat: %.2f (goal under 3)\n", name.c_str(), ratio);
  }

 private:
  std::map<std::string, double> ms_;
  std::map<std::string, double> per_cat_;
};

}  // namespace
}  // namespace grimbo

int main(int argc, char** argv) {
  using namespace grimbo;
  benchmark::Initialize(&argc, argv);
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string tag = std::to_string(getpid());
  const HistoryFile big(dir + "/stats_bench_" + tag + "_1M.STF", kRecords);
  const HistoryFile small(dir + "/stats_bench_" + tag + "_100k.STF", kRecords / 10);
  const HistoryFile few(dir + "/stats_bench_" + tag + "_1k.STF", kRecords, kVictims / 10);
  // Board directories for grimbo stats, which reads GRIMBO.STF of its --sysdir.
  const std::string boards[] = {dir + "/stats_bench_" + tag + "_board",
                                dir + "/stats_bench_" + tag + "_board500k"};
  for (const std::string& board : boards) std::filesystem::create_directory(board);
  const HistoryFile board(boards[0] + "/GRIMBO.STF", kRecords);
  const HistoryFile many(boards[1] + "/GRIMBO.STF", kRecords, 500000);

  benchmark::RegisterBenchmark("read_once", ReadOnce, big.path())->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("tally_and_sort", TallyAndSort, big.path())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("compare_with_every_entry", CompareWithEveryEntry, big.path())
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  // clang-format off
  const std::pair<const char*, const HistoryFile*> tables[] = {
      {"table_bytes/records:100000", &small},
      {"table_bytes/records:1000000", &big},
      {"table_bytes/records:1000000/victims:1000", &few},
  };
  // clang-format on
  for (const auto& [name, file] : tables)
    benchmark::RegisterBenchmark(name, TableBytes, file->path())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchmark::RegisterBenchmark("stats_against_cat", StatsAgainstCat, board.path())
      ->Unit(benchmark::kMillisecond)
      ->Iterations(300);
  benchmark::RegisterBenchmark("stats_against_cat/victims:500000", StatsAgainstCat, many.path())
      ->Unit(benchmark::kMillisecond)
      ->Iterations(40);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& board_dir : boards) std::filesystem::remove_all(board_dir);
  return 0;
}
