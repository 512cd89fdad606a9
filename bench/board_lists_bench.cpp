// The victims list at any number of names: 1,000,000 curses over 5,000
// distinct victims against the same over 500,000 (goal: under 2x), through
// the web's kept tally as /api/stats/victims asks it.
//   BM_VictimsKept/<victims>      the list again, nothing new: a kept reply
//   BM_VictimsAfterCurse/<victims> the list after one new curse each time:
//                                  the counts sorted until the top ten settle
//   BM_PageKept/<victims>         the board page again, nothing new
//   BM_Who/<nodes>                /api/who with a caller on every node, each
//                                 node's slot set (goal: 255 under 2x 4)
//   BM_WhoSlotsCleared/<nodes>    the same with every slot cleared, so each
//                                 node's USERDOES is read as the fallback
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "common/file_handle.h"
#include "node/node_call_lock.h"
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

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// A board of `nodes` nodes with a caller of grimbo serve (this process
/// stands in for it) on each, doing what its slot says, or with every slot
/// cleared and its USERDOES left.
class WhoBoard {
 public:
  WhoBoard(int nodes, bool slots) : nodes_(nodes) {
    std::string zephol(31 * static_cast<std::size_t>(nodes), '\0');
    std::string callers = "grimbo-serve " + std::to_string(getpid()) + "\n";
    for (int n = 1; n <= nodes; ++n) {
      if (slots) zephol.replace(31 * static_cast<std::size_t>(n - 1), 18, "Grimbo : Main menu");
      callers += std::to_string(n) + " telnet 192.0.2.1 " + std::to_string(getpid()) + " Caller " +
                 std::to_string(n) + "\n";
      locks_.push_back(std::make_unique<NodeCallLock>(dir_.path(), n));
      WriteFile(dir_ / ("USERDOES." + std::to_string(n)),
                std::string("Grimbo : Main menu\0\0\0\0", 22));
    }
    WriteFile(dir_ / "ZEPHOL.ON", zephol);
    WriteFile(dir_ / "CALLERS.ON", callers);
  }
  SiteSettings Settings() const { return {dir_.path(), "Bench BBS", nodes_}; }

 private:
  int nodes_;
  testing::TempDir dir_;
  std::vector<std::unique_ptr<NodeCallLock>> locks_;  ///< each node's call, as live calls hold them
};

void Who(benchmark::State& state, bool slots) {
  const WhoBoard board(static_cast<int>(state.range(0)), slots);
  WebSite site(board.Settings());
  for (auto _ : state) benchmark::DoNotOptimize(site.Get("/api/who").body.size());
}
void BM_Who(benchmark::State& state) { Who(state, true); }
void BM_WhoSlotsCleared(benchmark::State& state) { Who(state, false); }

BENCHMARK(BM_Who)->Arg(4)->Arg(255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WhoSlotsCleared)->Arg(4)->Arg(255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VictimsKept)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VictimsAfterCurse)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageKept)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grimbo

BENCHMARK_MAIN();
