// The power-cut runs: the act recorded, the crash states written out, the
// next run and the audit on each.
#include "tests/support/power_cut.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/support/crash_vfs.h"

namespace grimbo::testing {
namespace {

namespace fs = std::filesystem;

/// What a crash can keep: not the logs the audit reads afresh, not SQLite's
/// shared memory, not the busy flag (a node that is gone holds no lock).
bool Recorded(const std::string& name) {
  return name != "SYSTEM.LOG" && name != "journal" && !name.ends_with("-shm") &&
         !name.starts_with("GRIMBO.BSY");
}

/// The act's file layer: the disk looked at before every step, then the
/// fault plan asked; a sync that goes through is noted.
class RecordingLayer : public FileFaults {
 public:
  RecordingLayer(const std::string& dir, FaultPlan plan)
      : recorder(dir, Recorded), dir_(dir), plan_(std::move(plan)) {}

  int Before(FileStep step, std::string_view path) override {
    points.push_back(recorder.Look());
    steps.push_back({static_cast<int>(steps.size()) + 1, step, StepFile(path)});
    const int error = plan_.Before(step, path);
    if (error == 0 && step == FileStep::kSync) {
      recorder.Synced(path);
      // SQLite syncs the directory too the first time it syncs a WAL it opened.
      if (path.ends_with("-wal") && !wal_synced_) recorder.Synced(dir_);
      if (path.ends_with("-wal")) wal_synced_ = true;
    }
    return error;
  }

  DiskRecorder recorder;
  std::vector<std::size_t> points;  ///< before step n: points[n - 1]
  std::vector<ActStep> steps;

 private:
  std::string dir_;
  FaultPlan plan_;
  bool wal_synced_ = false;
};

/// Every SQLite connection made while it lives begins with
/// synchronous=NORMAL, as in a build with that default.
class NormalByDefault {
 public:
  NormalByDefault() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(Start)); }
  ~NormalByDefault() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(Start)); }
  NormalByDefault(const NormalByDefault&) = delete;
  NormalByDefault& operator=(const NormalByDefault&) = delete;

 private:
  static int Start(sqlite3* db, char** /*error*/, const sqlite3_api_routines* /*api*/) {
    return sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  }
};

std::unique_ptr<RecordingLayer> RecordAct(const std::string& dir, CrashScenario scenario,
                                          FaultPlan plan) {
  auto layer = std::make_unique<RecordingLayer>(dir, std::move(plan));
  layer->recorder.Look();  // the board as the act finds it
  {
    NormalByDefault normal;
    CrashVfs vfs(*layer);
    RunCrashModule(dir, scenario, true, FaultPlan{}, layer.get());
  }
  layer->points.push_back(layer->recorder.Look());  // after the act, USERS.DB closed
  return layer;
}

std::size_t Hash(const DiskState& state) {
  std::string all;
  for (const auto& [name, bytes] : state) {
    all += name;
    all += '\0';
    all += std::to_string(bytes.size());
    all += '\0';
    all += bytes;
  }
  return std::hash<std::string>()(all);
}

std::string Describe(const DiskState& state) {
  std::string text;
  for (const auto& [name, bytes] : state) {
    if (name == "GRIMBO.INI") continue;
    if (!text.empty()) text += ", ";
    text += name + " ";
    if (name == "GRIMBO.JNL")
      text += bytes.find("ready") != std::string::npos ? "ready" : "applying";
    else
      text += std::to_string(bytes.size());
  }
  return text;
}

/// What a journal left on the disk claims and the disk does not hold: a
/// check "ready" whose GRIMBO.NEW is neither there nor renamed, a placement
/// whose files are shorter than before it. The next holder may mend it, yet
/// a journal must never say more than the disk keeps.
std::string BrokenClaim(const DiskState& state) {
  const auto check = state.find("GRIMBO.JNL");
  if (check != state.end() && check->second.find("\nready\n") != std::string::npos &&
      check->second.find("GRIMBO.TMP GRIMBO.CRS") == std::string::npos &&
      !state.count("GRIMBO.NEW") && !state.count("GRIMBO.CRS"))
    return "GRIMBO.JNL says ready, and GRIMBO.NEW is gone";
  const auto place = state.find("GRIMBO.PLC");
  if (place != state.end()) {
    std::istringstream in(place->second);
    std::string head, token;
    std::size_t pending = 0, history = 0;
    if (std::getline(in, head) && std::getline(in, token) && (in >> pending >> history)) {
      auto size = [&](const char* name) {
        const auto at = state.find(name);
        return at == state.end() ? std::size_t{0} : at->second.size();
      };
      if (size("GRIMBO.CRS") < pending || size("GRIMBO.STF") < history)
        return "GRIMBO.PLC names more records than the files hold";
    }
  }
  return {};
}

/// Nothing here needs a real disk: the crash is the recorder's.
std::string Scratch() { return fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"; }

}  // namespace

std::vector<ActStep> ActSteps(CrashScenario scenario) {
  CrashBoard board(scenario, false, Scratch());
  return RecordAct(board.Fresh("act"), scenario, FaultPlan{})->steps;
}

PowerCutFigures RunPowerCuts(const PowerCutRun& run) {
  PowerCutFigures f;
  CrashBoard board(run.scenario, false, Scratch());
  FaultPlan plan;
  plan.fail_at = run.fail_at;
  plan.fail_errno = run.fail_errno;
  const std::unique_ptr<RecordingLayer> act =
      RecordAct(board.Fresh("act"), run.scenario, std::move(plan));
  // Before the failing step the run is the one without the failure.
  const std::size_t first = run.fail_at > 0 ? static_cast<std::size_t>(run.fail_at) : 0;
  std::set<std::size_t> points;
  for (std::size_t i = std::min(first, act->points.size() - 1); i < act->points.size(); ++i)
    points.insert(act->points[i]);
  f.points = static_cast<int>(points.size());

  std::mt19937 random(run.seed);
  struct Seen {
    bool breaking = false;
    unsigned models = 0;
  };
  std::map<std::size_t, Seen> seen;
  const std::string dir = board.root() + "/state";
  for (const std::size_t point : points) {
    for (const CrashModel model : kCrashModels) {
      for (const DiskState& state : act->recorder.States(point, model, run.per_point, random)) {
        auto [at, fresh] = seen.try_emplace(Hash(state));
        if (fresh) {
          ++f.states;
          const std::string label = std::string(ModelName(model)) + ", crash at point " +
                                    std::to_string(point) + " of the act";
          std::error_code ignored;
          fs::remove_all(dir, ignored);
          WriteState(dir, state);
          const bool left = state.count("GRIMBO.JNL") > 0 || state.count("GRIMBO.PLC") > 0;
          CrashFigures audit;
          if (const std::string broken = BrokenClaim(state); !broken.empty())
            audit.problems.push_back(label + ": " + broken);
          try {
            RunCrashModule(dir, run.scenario, false, FaultPlan{});
            AuditCrashBoard(dir, run.scenario, label, left, audit);
          } catch (const std::exception& e) {
            audit.problems.push_back(label + ": " + e.what());
          }
          at->second.breaking = !audit.problems.empty();
          if (at->second.breaking) {
            ++f.breaking;
            if (f.problems.size() < 6)
              f.problems.push_back(audit.problems.front() + " [" + Describe(state) + "]");
          }
        }
        const unsigned bit = 1u << static_cast<int>(model);
        if ((at->second.models & bit) == 0) {
          at->second.models |= bit;
          if (at->second.breaking) ++f.breaking_by_model[model];
        }
      }
    }
  }
  return f;
}

}  // namespace grimbo::testing
