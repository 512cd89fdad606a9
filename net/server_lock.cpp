// flock(2) on SERVE.LCK, and the holder's process id written into it.
#include "net/server_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace grimbo {

ServerLock::ServerLock(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / kServerLockFile).string();
  // A server started as root made the file before it dropped to the
  // directory's owner: read-only is enough for the lock.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[24] = {};
    if (pread(fd, text, sizeof text - 1, 0) > 0) holder_ = static_cast<pid_t>(std::atol(text));
    close(fd);
    return;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) [[maybe_unused]]
    const ssize_t n = pwrite(fd, pid.data(), pid.size(), 0);
  fd_ = fd;
}

ServerLock::~ServerLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace grimbo
