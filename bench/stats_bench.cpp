// The statistics tally against a history of 1,000,000 curses on 10,000
// victims: reading the file once is the floor, the tally that compares each
// record with every entry is the old way. Goals: tally and sort under 3 times
// the read, over 100 times faster than the old way, and a table that grows
// with the distinct keys, not with the records (table_bytes, the heap the
// tally holds: the same for 100,000 and 1,000,000 records on 10,000 victims,
// less for 1,000 victims).
#include <benchmark/benchmark.h>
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
#include "common/name_list.h"
#include "stats/sort_by_count.h"
#include "stats/stat_tally.h"
#include "stats/tally_records.h"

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
  for (auto _ : state) {
    CurseRecordReader reader(path);
    CurseRecord record;
    unsigned sum = 0;
    while (reader.Next(record)) sum += record.part + static_cast<unsigned char>(record.victim[0]);
    benchmark::DoNotOptimize(sum);
  }
}

void TallyAndSort(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    StatTable table = TallyRecords(path, StatKey::kVictim);
    SortByCount(table);
    benchmark::DoNotOptimize(table.entries.data());
  }
}

// The tally as first written: each record against every entry from the first.
void CompareWithEveryEntry(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    StatTable table;
    CurseRecordReader reader(path);
    CurseRecord record;
    while (reader.Next(record)) {
      ++table.total;
      const std::string_view key = FieldText(record.victim);
      std::size_t at = 0;
      while (at < table.entries.size() && !NamesEqual(table.entries[at].name, key)) ++at;
      if (at < table.entries.size())
        ++table.entries[at].count;
      else
        table.entries.push_back({std::string(key), 1});
    }
    SortByCount(table);
    benchmark::DoNotOptimize(table.entries.data());
  }
}

// Heap in use by the tally (entries and index) just before it hands over.
void TableBytes(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    StatTally tally;
    CurseRecordReader reader(path);
    CurseRecord record;
    while (reader.Next(record)) {
      tally.CountRecord();
      const char* field = record.victim;
      tally.CountNames(&field, 1);
    }
    state.counters["table_bytes"] = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(tally.Take());
  }
}

/// The console report, then the two ratios of the goals.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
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
  }

 private:
  std::map<std::string, double> ms_;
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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
