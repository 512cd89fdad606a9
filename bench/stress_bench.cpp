// The long stress run: many nodes on one board for many rounds, optionally
// killed at random moments, and the figures of the audit printed: processes,
// rounds, curses placed, lost, doubled and hits of the known window.
//
//   stress_bench [--workers N] [--checkers C] [--rounds M] [--victims V]
//                [--curse-percent P] [--kill-every-us U] [--max-kills K]
//                [--think-us T] [--rest-us R] [--fault-permille F] [--shared]
//                [--dir D] [--seed S] [--keep]
//
// With --shared (GRIMBO.INI SharedPlay=1) it prints curses placed per second
// and the waits for the busy flag (p50, p99); --checkers C adds C nodes that
// only run logon checks beside the N that place curses.
//
// Exits 1 when an invariant is broken.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/support/stress_harness.h"

namespace {

using grimbo::testing::StressOptions;

bool Parse(int argc, char** argv, StressOptions& o) {
  o.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const struct {
    const char* name;
    int* value;
  } numbers[] = {{"--workers", &o.workers},
                 {"--checkers", &o.checkers},
                 {"--fault-permille", &o.fault_permille},
                 {"--rounds", &o.rounds},
                 {"--victims", &o.victims},
                 {"--curse-percent", &o.curse_percent},
                 {"--kill-every-us", &o.kill_every_us},
                 {"--max-kills", &o.max_kills},
                 {"--think-us", &o.think_us},
                 {"--rest-us", &o.rest_us}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    bool known = false;
    for (const auto& n : numbers) {
      if (arg != n.name || !has_value) continue;
      *n.value = std::atoi(argv[++i]);
      known = true;
    }
    if (known) continue;
    if (arg == "--seed" && has_value) {
      o.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--keep") {
      o.keep_dir = true;
    } else if (arg == "--shared") {
      o.shared = true;
    } else if (arg == "--dir" && has_value) {
      o.base_dir = argv[++i];
    } else {
      std::fprintf(stderr, "stress_bench: unknown argument %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  StressOptions options;
  if (!Parse(argc, argv, options)) return 2;
  std::printf(
      "stress: %d workers and %d checkers, %d rounds each, %d victims, %d%% curses, kill every "
      "%d us (at most %d), think %d us, rest %d us, faults %d per thousand, %s, in %s, "
      "seed %llu\n",
      options.workers, options.checkers, options.rounds, options.victims, options.curse_percent,
      options.kill_every_us, options.max_kills, options.think_us, options.rest_us,
      options.fault_permille, options.shared ? "shared play" : "one node at a time",
      options.base_dir.c_str(), static_cast<unsigned long long>(options.seed));
  std::fflush(stdout);
  try {
    const auto start = std::chrono::steady_clock::now();
    const grimbo::testing::StressReport report = grimbo::testing::RunStress(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s", grimbo::testing::Describe(report).c_str());
    std::printf("curses placed per second %.1f\n", report.curses_placed / seconds);
    std::printf("%.1f s%s%s\n", seconds, options.keep_dir ? ", kept in " : "",
                options.keep_dir ? report.dir.c_str() : "");
    return report.Sound() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stress_bench: %s\n", e.what());
    return 2;
  }
}
