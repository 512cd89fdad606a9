// The search of "Curse a user" on the node host through a board of 100,000
// users of which only the last matches: the caller types the name, the
// search walks every record in USERS.DB with the spinner, offers the last
// one, the caller declines and the not-found message ends it.
//
// Goals: under 0.1 s for the whole search at 100,000 users, and under 2 KB
// sent to the terminal for the whole spinner (spinner_bytes: what the call
// sends beyond the same call on a board of one user). SearchOverTelnet is
// the same search on grimbo serve, from the Enter after the name to the
// offer of the last user on a telnet caller's side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "common/activity_publisher.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "curse/curse_user.h"
#include "curse/grimbo_run.h"
#include "curse/kb_left_today.h"
#include "curse/key_reader.h"
#include "line/terminal.h"
#include "node/node_host.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/serve_session.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

constexpr const char* kLastName = "Zebediah Last";

/// A caller's line that has typed the whole call at once and counts what the
/// host sends back.
class ScriptTerminal final : public Terminal {
 public:
  explicit ScriptTerminal(std::string typed) : typed_(std::move(typed)) {}
  bool Read(std::string& bytes, std::chrono::milliseconds) override {
    bytes += typed_;
    typed_.clear();
    return true;
  }
  void Write(std::string_view bytes) override { written_ += bytes.size(); }
  void Sleep(std::chrono::milliseconds) override {}
  std::string Gone() const override { return {}; }
  bool Local() const override { return false; }
  std::size_t written() const { return written_; }

 private:
  std::string typed_;
  std::size_t written_ = 0;
};

/// A board whose users are numbered filler names and, last, kLastName.
class Board {
 public:
  explicit Board(int users) : users_(dir_.path(), true) {
    StoredUser user;
    user.record.terminal_flags = kAnsiTerminalFlag;
    user.minutes_left = 60;
    user.last_call = TodayDate();
    for (int n = 0; n + 1 < users; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "User %06d", n);
      user.record.name = name;
      user.record.alias = std::string("Alias ") + (name + 5);
      users_.Add(user);
    }
    user.record.name = kLastName;
    user.record.alias = "Zeb";
    users_.Add(user);
  }
  const std::string& dir() const { return dir_.path(); }
  UserBase& users() { return users_; }

 private:
  testing::TempDir dir_;
  UserBase users_;
};

/// One "Curse a user" that finds only the last user and declines it; the
/// bytes the terminal got.
std::size_t SearchOnce(Board& board, double* seconds) {
  ScriptTerminal terminal("zebediah\rn\r");
  CallSetup setup;
  setup.dir = board.dir();
  NodeHost host(terminal, board.users(), *board.users().Find(kLastName), setup);
  ActivityPublisher activity(host);
  KeyReader keys(host);
  GrimboRun run{host,
                activity,
                keys,
                LoadGrimboConfig(host),
                KbLeftToday(host.Data()),
                DataPath(host, kPendingFile),
                DataPath(host, kHistoryFile)};
  const auto start = std::chrono::steady_clock::now();
  CurseUser(run);
  const auto stop = std::chrono::steady_clock::now();
  if (seconds) *seconds = std::chrono::duration<double>(stop - start).count();
  return terminal.written();
}

void SearchThroughUsers(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  Board board(users);
  Board alone(1);
  const std::size_t base = SearchOnce(alone, nullptr);
  std::size_t bytes = 0;
  for (auto _ : state) {
    double seconds = 0;
    bytes = SearchOnce(board, &seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
  state.counters["spinner_bytes"] = static_cast<double>(bytes > base ? bytes - base : 0);
}

Board& HundredThousand() {
  static Board board(100000);
  return board;
}

/// The search's parts alone, on the 100,000 users: the host's read of every
/// record in record order, and the two fuzzy comparisons of each.
/// The node host of a caller who types nothing, on the 100,000 users.
struct QuietCall {
  QuietCall()
      : host(terminal, HundredThousand().users(), *HundredThousand().users().Find(kLastName),
             Setup()) {}
  static CallSetup Setup() {
    CallSetup setup;
    setup.dir = HundredThousand().dir();
    return setup;
  }
  ScriptTerminal terminal{""};
  NodeHost host;
};

void ReadEveryRecord(benchmark::State& state) {
  QuietCall call;
  NodeHost& host = call.host;
  for (auto _ : state) {
    UserRecord record;
    int read = 0;
    for (std::int32_t n = 0; n < host.Data().user_count; ++n)
      read += host.ReadUserRecord(record, n);
    benchmark::DoNotOptimize(read);
  }
}

void MatchEveryRecord(benchmark::State& state) {
  QuietCall call;
  NodeHost& host = call.host;
  const std::vector<StoredUser> all = HundredThousand().users().All();
  const int rate = host.Data().fuzzy_rate;  // the board's, as the search asks
  for (auto _ : state) {
    int found = 0;
    for (const StoredUser& user : all)
      found += host.FuzzyMatch(user.record.name, "zebediah", rate) != -1 ||
               host.FuzzyMatch(user.record.alias, "zebediah", rate) != -1;
    benchmark::DoNotOptimize(found);
  }
}

/// Logs the last user on over telnet and searches as SearchOnce does; the
/// seconds from the Enter after the name to the offer.
void SearchOverTelnet(benchmark::State& state) {
  Board& board = HundredThousand();
  constexpr const char* kPassword = "bench-pins-3";
  testing::RunGrimboCommand({"--sysdir", board.dir(), "init"});
  board.users().SetPasswordHash(kLastName, HashPassword(kPassword));
  testing::ServeSession server(board.dir(), {"--no-ssh", "--no-rlogin", "--no-http"});
  // Each word of a screen text has its own colour: the waits match words.
  const struct {
    const char* wait;
    std::string send;
  } steps[] = {{"Name: ", std::string(kLastName) + "\r"},
               {"Password: ", std::string(kPassword) + "\r"},
               {"Grimbo Main Menu", "\r"},
               {"mpty", ""}};  // "(empty line to abort)" beside the name's field
  for (auto _ : state) {
    server.WaitForNoCalls();  // the last call's GRIMBO has let go
    testing::TelnetCaller caller(server.telnet_port());
    for (const auto& step : steps) {
      if (!caller.WaitFor(step.wait)) {
        state.SkipWithError((std::string("no \"") + step.wait + "\" on the way in").c_str());
        return;
      }
      caller.Send(step.send);
    }
    caller.Forget();
    const auto start = std::chrono::steady_clock::now();
    caller.Send("zebediah\r");
    if (!caller.WaitFor("erson", std::chrono::seconds(30))) {
      state.SkipWithError("no offer of the last user");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    caller.Send("n");
    caller.WaitFor("ot");
  }
}

BENCHMARK(ReadEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MatchEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(SearchThroughUsers)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(SearchOverTelnet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace grimbo

BENCHMARK_MAIN();
