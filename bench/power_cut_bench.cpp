// The power-cut runs in full: every scenario of the crash loop with many
// more states drawn at each point than make test draws, then every step of
// the logon check's and the placement's acts failing in turn (EIO, and
// ENOSPC for a write) with the crash coming after. Prints, for each, the
// points, the distinct crash states audited and the states that break
// exactly once or all or nothing, by model (all must be 0).
//
//   power_cut_bench [SEED [STATES_PER_POINT]]
//
// Exits 1 when a state breaks.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/support/power_cut.h"

namespace {

using namespace grimbo::testing;
using grimbo::FileStep;

void Print(const char* what, const PowerCutFigures& f, double seconds) {
  std::printf("%-58s %6d %7d %6d", what, f.points, f.states, f.breaking);
  for (const CrashModel m : kCrashModels) {
    const auto at = f.breaking_by_model.find(m);
    std::printf(" %6d", at == f.breaking_by_model.end() ? 0 : at->second);
  }
  std::printf(" %7.1f\n", seconds);
  for (const std::string& p : f.problems) std::printf("  problem: %s\n", p.c_str());
}

void Add(PowerCutFigures& all, const PowerCutFigures& f) {
  all.points += f.points;
  all.states += f.states;
  all.breaking += f.breaking;
  for (const auto& [m, n] : f.breaking_by_model) all.breaking_by_model[m] += n;
  for (const std::string& p : f.problems)
    if (all.problems.size() < 6) all.problems.push_back(p);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t seed = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 1;
  const std::size_t per_point = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 512;
  std::printf("seed %u, at most %zu states per point and model\n", seed, per_point);
  std::printf("%-58s %6s %7s %6s %6s %6s %6s %6s %7s\n", "run", "points", "states", "break", "kill",
              "ext4", "weak", "posix", "seconds");
  bool sound = true;
  auto timed = [](auto&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (const CrashScenario s :
       {CrashScenario::kCheckTwoCurses, CrashScenario::kPlaceOne, CrashScenario::kCopyBesidePending,
        CrashScenario::kPlaceBesideOthers, CrashScenario::kRecoverCheck}) {
    PowerCutFigures f;
    const double seconds = timed([&] { f = RunPowerCuts({s, 0, EIO, per_point, seed}); });
    Print(ScenarioName(s), f, seconds);
    sound = sound && f.breaking == 0;
  }
  for (const CrashScenario s : {CrashScenario::kCheckTwoCurses, CrashScenario::kPlaceOne}) {
    PowerCutFigures all;
    int runs = 0;
    const double seconds = timed([&] {
      for (const ActStep& step : ActSteps(s)) {
        if (step.step == FileStep::kRead || step.step == FileStep::kQuery) continue;
        const int error = step.step == FileStep::kWrite ? ENOSPC : EIO;
        Add(all, RunPowerCuts({s, step.number, error, per_point / 16, seed}));
        ++runs;
      }
    });
    const std::string what =
        std::string(ScenarioName(s)) + ", " + std::to_string(runs) + " steps failing";
    Print(what.c_str(), all, seconds);
    sound = sound && all.breaking == 0;
  }
  return sound ? 0 : 1;
}
