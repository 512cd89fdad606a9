// The busy flag over POSIX files: link() for the exclusive create of an
// already locked file, flock() for the holder's lock.
#include "common/busy_flag.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>

#include "common/fresh_file.h"

namespace grimbo {
namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat by_fd {
  }, by_path{};
  return fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_path) == 0 &&
         by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

/// What a file of this type is, for the log; empty for a plain file.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

BusyResult BusyFlag::Take() {
  const BusyResult r = TakeFlag();
  if (Holds(r)) RemoveStaleStaging();
  return r;
}

void BusyFlag::RemoveStaleStaging() const {
  const std::filesystem::path flag(path_);
  const std::string prefix = flag.filename().string() + ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(flag.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    pid_t pid = 0;
    const auto [at, error] = std::from_chars(digits, end, pid);
    if (error != std::errc() || at != end || pid <= 0 || pid == getpid()) continue;
    // A live process may be between its create and its link: leave it be.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

BusyResult BusyFlag::TakeFlag() {
  if (held()) return BusyResult::kTaken;
  const std::string staging = path_ + "." + std::to_string(getpid());
  // A link planted at the staging name must not be written through.
  UniqueFd fd = FreshFile(staging, 0644).Release();
  if (!fd) return BusyResult::kNotCreated;
  flock(fd.get(), LOCK_EX | LOCK_NB);  // a file only we know of: cannot fail for contention
  const int linked = link(staging.c_str(), path_.c_str());
  const int link_error = errno;
  unlink(staging.c_str());
  if (linked == 0) {
    fd_ = std::move(fd);
    return BusyResult::kTaken;
  }
  fd.Reset();
  if (link_error != EEXIST) return BusyResult::kNotCreated;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    found_ = KindOf(st.st_mode);
    return BusyResult::kNotAFlag;
  }
  return TakeOver();
}

BusyResult BusyFlag::TakeOver() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    UniqueFd fd(open(path_.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) {
      if (errno != ENOENT) return BusyResult::kBusy;
      // Removed in the meantime: try the ordinary way once more.
      BusyFlag fresh(path_);
      const BusyResult r = fresh.Take();
      if (r == BusyResult::kTaken) fd_ = std::move(fresh.fd_);
      return r == BusyResult::kTakenOver ? BusyResult::kBusy : r;
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return BusyResult::kBusy;  // the holder lives
    if (SameFile(fd.get(), path_)) {
      // A node's flag is always empty: one with text in it is the sysop's
      // own closing of the game, kept until the sysop removes it.
      struct stat st {};
      if (fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        found_ = "a file with text in it (the sysop's closing of the game)";
        return BusyResult::kNotAFlag;
      }
      fd_ = std::move(fd);
      return BusyResult::kTakenOver;
    }
    // The holder removed it as we opened it; look again.
  }
  return BusyResult::kBusy;
}

void BusyFlag::Release() {
  if (!held()) return;
  // Unlink while still locked, so nobody takes over a file on its way out.
  if (SameFile(fd_.get(), path_)) unlink(path_.c_str());
  fd_.Reset();
}

bool BusyFlag::HeldByAnother() const {
  if (held()) return false;
  const UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  return fd && flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::string NotAFlag(const BusyFlag& flag) {
  return std::filesystem::path(flag.path()).filename().string() + " is " + flag.found() +
         ", not a busy flag; it keeps every node out until it is removed";
}

}  // namespace grimbo
