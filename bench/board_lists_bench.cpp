// The victims list at any number of names: 1,000,000 curses over 5,000
// distinct victims against the same over 500,000 (goal: under 2x), through
// the web's kept tally as /api/stats/victims asks it.
//   BM_VictimsKept/<victims>      the list again, nothing new: a kept reply
//   BM_VictimsAfterCurse/<victims> the list after one new curse each time:
//                                  the counts sorted until the top ten settle
//   BM_PageKept/<victims>         the board page again, nothing new
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "common/file_handle.h"
#include "tests/support/temp_dir.h"
#include "web/web_site.h"

namespace grimbo {
namespace {

constexpr int kRecords = 1000000;

class Board {
 public:
  explicit Board(unsigned victims) : victims_(victims) {
    std::vector<CurseRecord> all;
    all.reserve(kRecords);
    for (int r = 0; r < kRecords; ++r) all.push_back(Curse());
    FileHandle file(history(), "wb");
    std::fwrite(all.data(), sizeof(CurseRecord), all.size(), file.get());
  }
  std::string history() const { return dir_ / "GRIMBO.STF"; }
  const std::string& path() const { return dir_.path(); }
  void AppendOne() {
    const CurseRecord record = Curse();
    FileHandle file(history(), "ab");
    std::fwrite(&record, sizeof record, 1, file.get());
  }

 private:
  CurseRecord Curse() {
    return MakeCurseRecord("User " + std::to_string(random_() % victims_),
                           "Curser " + std::to_string(random_() % 500),
                           static_cast<int>(random_() % 6));
  }
  unsigned victims_;
  testing::TempDir dir_;
  std::mt19937 random_{7};
};

Board& BoardOf(unsigned victims) {
  static std::map<unsigned, std::unique_ptr<Board>> boards;
  auto& board = boards[victims];
  if (!board) board = std::make_unique<Board>(victims);
  return *board;
}

SiteSettings Settings(unsigned victims) { return {BoardOf(victims).path(), "Bench BBS", 4}; }

void BM_VictimsKept(benchmark::State& state) {
  WebSite site(Settings(static_cast<unsigned>(state.range(0))));
  site.Get("/api/stats/victims");
  for (auto _ : state) benchmark::DoNotOptimize(site.Get("/api/stats/victims").body.size());
}

void BM_VictimsAfterCurse(benchmark::State& state) {
  const auto victims = static_cast<unsigned>(state.range(0));
  WebSite site(Settings(victims));
  site.Get("/api/stats/victims");
  for (auto _ : state) {
    state.PauseTiming();
    BoardOf(victims).AppendOne();
    state.ResumeTiming();
    benchmark::DoNotOptimize(site.Get("/api/stats/victims").body.size());
  }
}

void BM_PageKept(benchmark::State& state) {
  WebSite site(Settings(static_cast<unsigned>(state.range(0))));
  site.Get("/");
  for (auto _ : state) benchmark::DoNotOptimize(site.Get("/").body.size());
}

BENCHMARK(BM_VictimsKept)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VictimsAfterCurse)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageKept)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grimbo

BENCHMARK_MAIN();
