// A full disk at every size, on a small file system of its own: for each
// free size from none to what one logon check (or one placement) writes, a
// filler takes the rest of the disk, the act runs in a process of its own,
// the filler goes (space returns) and the next logon or GRIMBO start runs;
// then the board is audited as the crash loop audits it. The act must end by
// itself (no signal: a full disk is a refusal), no curse lost or doubled,
// every journal finished.
//
//   full_disk_bench DIR [STEP_BYTES]
//
// DIR is an empty directory on the file system to fill (scripts/full_disk.sh
// makes small ext4 file systems of 1 KiB and 4 KiB blocks and a tmpfs).
// Exits 1 when a run was killed by a signal or the audit found a problem.
#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/user_base.h"
#include "tests/support/crash_steps.h"

namespace {

namespace fs = std::filesystem;
using grimbo::testing::CrashBoard;
using grimbo::testing::CrashScenario;

long long Free(const std::string& dir) {
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

/// Writes to path until at most free bytes stay free.
void Fill(const std::string& dir, const std::string& path, long long free) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const std::vector<char> zeros(1 << 16, 'f');
  for (long long left = Free(dir) - free; left > 0; left = Free(dir) - free) {
    const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, zeros.size()));
    if (write(fd, zeros.data(), n) <= 0) break;
    fsync(fd);
  }
  close(fd);
}

/// The act in a process of its own: 0 when it ran, 3 when USERS.DB refused
/// to open, the signal's number + 100 when one ended it.
int Act(const std::string& dir, CrashScenario scenario) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 0;
    try {
      grimbo::testing::RunCrashModule(dir, scenario, true, {});
    } catch (const grimbo::UserBaseError& e) {
      std::fprintf(stderr, "  refused: %s\n", e.what());
      status = 3;
    }
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: full_disk_bench DIR [STEP_BYTES]\n");
    return 2;
  }
  const std::string root = argv[1];
  const long long step = argc > 2 ? std::atoll(argv[2]) : 1024;
  bool sound = true;
  for (const CrashScenario scenario : {CrashScenario::kCheckTwoCurses, CrashScenario::kPlaceOne}) {
    CrashBoard board(scenario);
    const std::string run = root + "/run";
    const std::string filler = root + "/filler";
    auto fresh = [&] {
      std::error_code ignored;
      fs::remove_all(run, ignored);
      fs::remove(filler, ignored);
      fs::copy(board.Fresh(), run, fs::copy_options::recursive);
    };
    fresh();
    const long long before = Free(root);
    Act(run, scenario);
    // What stays written, and the -shm and WAL that USERS.DB frees again at its close.
    const long long writes = before - Free(root) + 80 * 1024;
    int runs = 0, refused = 0, signalled = 0, broken = 0;
    for (long long free = 0; free <= writes; free += step) {
      fresh();
      Fill(root, filler, free);
      const int status = Act(run, scenario);
      std::error_code ignored;
      fs::remove(filler, ignored);
      ++runs;
      refused += status == 3 ? 1 : 0;
      if (status >= 100) {
        ++signalled;
        std::printf("  %lld bytes free: the act ended by signal %d\n", free, status - 100);
      }
      grimbo::testing::CrashFigures f;
      try {
        grimbo::testing::RunCrashModule(run, scenario, false, {});
        grimbo::testing::AuditCrashBoard(run, scenario, std::to_string(free) + " bytes free", true,
                                         f);
      } catch (const std::exception& e) {
        f.problems.push_back(std::to_string(free) + " bytes free: " + e.what());
      }
      // The next run may find nothing left to finish: then it logs nothing.
      std::erase_if(f.problems, [](const std::string& p) {
        return p.find("finished without a log line") != std::string::npos;
      });
      for (const std::string& p : f.problems) std::printf("  problem: %s\n", p.c_str());
      broken += f.problems.empty() ? 0 : 1;
    }
    std::printf(
        "%-42s 0..%6lld bytes free, %3d sizes: %3d refused at open, %d by a signal, "
        "%d broken\n",
        grimbo::testing::ScenarioName(scenario), writes, runs, refused, signalled, broken);
    sound = sound && signalled == 0 && broken == 0;
  }
  return sound ? 0 : 1;
}
