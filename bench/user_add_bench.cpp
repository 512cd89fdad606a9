// `grimbo user add` as the sysop runs it, on a board of 1,000 users against
// one of 100,000 (goal: under 2x): the check that the name and the alias are
// free is two index searches, so adding a user does not grow with the board.
// Each board is filled in one transaction; then each run adds one new user
// with an alias, as a whole process.
//
//   build/release/bench/user_add_bench [runs]   (default 30)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/grimbo_process.h"
#include "tests/support/percentile.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

void Must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "user_add_bench: %s failed\n", what);
    std::exit(1);
  }
}

/// A board of `users` users, each with an alias.
void FillBoard(const TempDir& dir, int users) {
  Must(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status == 0, "grimbo init");
  sqlite3* db = nullptr;
  Must(sqlite3_open((dir / "USERS.DB").c_str(), &db) == SQLITE_OK, "open USERS.DB");
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO users (name, alias, security, terminal_flags, kb_today, "
                     "minutes_left, last_call) VALUES (?1, ?2, 10, 2, 0, 60, '2026-01-01')",
                     -1, &st, nullptr);
  for (int u = 0; u < users; ++u) {
    const std::string name = "User " + std::to_string(u);
    const std::string alias = "Alias " + std::to_string(u);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, alias.c_str(), -1, SQLITE_TRANSIENT);
    Must(sqlite3_step(st) == SQLITE_DONE, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Must(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  sqlite3_close(db);
}

/// The median time of one `grimbo user add`, in ms.
double MedianAdd(const TempDir& dir, int runs) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const std::string n = std::to_string(r);
    const auto start = Clock::now();
    const CommandResult result = RunGrimboCommand(
        {"--sysdir", dir.path(), "user", "add", "Newcomer " + n, "--alias", "New " + n});
    ms.push_back(Ms(Clock::now() - start).count());
    Must(result.status == 0, "grimbo user add");
  }
  return Percentile(ms, 0.5);
}

}  // namespace
}  // namespace grimbo::testing

int main(int argc, char** argv) {
  using namespace grimbo::testing;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  TempDir small;
  TempDir big;
  FillBoard(small, 1000);
  FillBoard(big, 100000);
  const double at_1k = MedianAdd(small, runs);
  const double at_100k = MedianAdd(big, runs);
  std::printf("grimbo user add: 1,000 users %.2f ms, 100,000 users %.2f ms: %.2fx (goal under 2)\n",
              at_1k, at_100k, at_100k / at_1k);
  return 0;
}
