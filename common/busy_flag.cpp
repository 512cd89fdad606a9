// The busy flag over POSIX files: link() for the exclusive create of an
// already locked file, flock() for the holder's lock.
#include "common/busy_flag.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace grimbo {
namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat by_fd {}, by_path {};
  return fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_path) == 0 && by_fd.st_dev == by_path.st_dev &&
         by_fd.st_ino == by_path.st_ino;
}

}  // namespace

BusyResult BusyFlag::Take() {
  if (held()) return BusyResult::kTaken;
  const std::string staging = path_ + "." + std::to_string(getpid());
  const int fd = open(staging.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return BusyResult::kNotCreated;
  flock(fd, LOCK_EX | LOCK_NB);  // a file only we know of: cannot fail for contention
  const int linked = link(staging.c_str(), path_.c_str());
  const int link_error = errno;
  unlink(staging.c_str());
  if (linked == 0) {
    fd_ = fd;
    return BusyResult::kTaken;
  }
  close(fd);
  if (link_error != EEXIST) return BusyResult::kNotCreated;
  return TakeOver();
}

BusyResult BusyFlag::TakeOver() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return BusyResult::kBusy;
      // Removed in the meantime: try the ordinary way once more.
      BusyFlag fresh(path_);
      const BusyResult r = fresh.Take();
      if (r == BusyResult::kTaken) {
        fd_ = fresh.fd_;
        fresh.fd_ = -1;
      }
      return r == BusyResult::kTakenOver ? BusyResult::kBusy : r;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return BusyResult::kBusy;  // the holder lives
    }
    if (SameFile(fd, path_)) {
      fd_ = fd;
      return BusyResult::kTakenOver;
    }
    close(fd);  // the holder removed it as we opened it; look again
  }
  return BusyResult::kBusy;
}

void BusyFlag::Release() {
  if (!held()) return;
  // Unlink while still locked, so nobody takes over a file on its way out.
  if (SameFile(fd_, path_)) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

}  // namespace grimbo
