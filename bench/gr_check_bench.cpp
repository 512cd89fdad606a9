// GR_CHECK on a pending file of a million curses for other callers, run as
// the board runs it (grimbo run GR_CHECK, a process of its own) and timed
// side by side with cp of the same file, and cp followed by an fsync of the
// copy (the rewrite syncs its file before it is put in place). Peak memory
// is the process's maximum resident set.
//
//   gr_check_bench [--records N] [--runs R]
//
// Two cases: nothing for the caller (the file is read once and left), and
// one curse for the caller in the middle (the file is rewritten).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/percentile.h"

namespace {

using grimbo::testing::RunTimed;
using grimbo::testing::TimedRun;

void WritePending(const std::string& path, long records, bool mine) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<grimbo::CurseRecord> chunk;
  for (long i = 0; i < records; ++i) {
    chunk.push_back(grimbo::MakeCurseRecord("Olga Other " + std::to_string(i % 97), "Carl Curser",
                                            static_cast<int>(i % 6)));
    if (mine && i == records / 2)
      chunk.push_back(grimbo::MakeCurseRecord("Victor Victim", "Carl Curser", 1));
    if (chunk.size() == 4096 || i + 1 == records) {
      out.write(reinterpret_cast<const char*>(chunk.data()),
                static_cast<std::streamsize>(chunk.size() * sizeof chunk[0]));
      chunk.clear();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long records = 1000000;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--records")
      records = std::atol(argv[i + 1]);
    else if (arg == "--runs")
      runs = std::atoi(argv[i + 1]);
  }
  char pattern[] = "/tmp/grimbo-check-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::string dir = pattern;
  const std::string grimbo = GRIMBO_BINARY;
  try {
    RunTimed(grimbo, {"--sysdir", dir, "init", "--demo"});
    RunTimed(grimbo, {"--sysdir", dir, "user", "add", "Victor Victim"});
    const std::string pending = dir + "/GRIMBO.CRS";
    const std::string copy = dir + "/COPY.CRS";
    std::printf("GR_CHECK on %ld pending curses for others (%.1f MB), median of %d runs\n", records,
                records * 53.0 / 1e6, runs);
    for (const bool mine : {false, true}) {
      std::vector<double> cp, cp_sync, check;
      double check_rss = 0, cp_rss = 0;
      for (int r = 0; r < runs; ++r) {
        WritePending(pending, records, mine);
        const TimedRun c = RunTimed("cp", {pending, copy});
        const TimedRun s = RunTimed("sync", {copy});
        std::filesystem::remove(copy);
        const TimedRun g = RunTimed(
            grimbo, {"--sysdir", dir, "run", "GR_CHECK", "--user", "Victor Victim"}, "\r\r");
        if (std::filesystem::file_size(pending) != static_cast<std::uintmax_t>(records) * 53)
          throw std::runtime_error("GR_CHECK left the wrong pending file");
        cp.push_back(c.ms);
        cp_sync.push_back(c.ms + s.ms);
        check.push_back(g.ms);
        check_rss = std::max(check_rss, g.max_rss_mib);
        cp_rss = std::max(cp_rss, c.max_rss_mib);
      }
      using grimbo::testing::Percentile;
      const double cp_ms = Percentile(cp, 0.5), cp_sync_ms = Percentile(cp_sync, 0.5),
                   check_ms = Percentile(check, 0.5);
      std::printf(
          "%-34s cp %7.1f ms, cp+fsync %7.1f ms, GR_CHECK %7.1f ms = %.2f x cp, %.2f x cp+fsync; "
          "peak memory GR_CHECK %.1f MiB, cp %.1f MiB\n",
          mine ? "one curse for the caller (rewrite)" : "nothing for the caller (read only)", cp_ms,
          cp_sync_ms, check_ms, check_ms / cp_ms, check_ms / cp_sync_ms, check_rss, cp_rss);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gr_check_bench: %s\n", e.what());
    std::filesystem::remove_all(dir);
    return 2;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
