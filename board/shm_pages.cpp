// The one-byte growing write of the -shm file, made to allocate its page.
#include "board/shm_pages.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/types.h>

#include <cerrno>
#include <mutex>

namespace grimbo {
namespace {

using Pwrite64 = ssize_t (*)(int, const void*, size_t, off64_t);

constexpr off64_t kShmPage = 4096;  // the page SQLite grows its shared memory by

/// SQLite's own pwrite64, kept by the one call that replaces it.
Pwrite64& RealPwrite() {
  static Pwrite64 real = nullptr;
  return real;
}

ssize_t WholePageWrite(int fd, const void* data, size_t size, off64_t offset) {
  if (size == 1 && offset % kShmPage == kShmPage - 1) {
    // Allocating only fills holes: bytes another node stored stay as they are.
    if (fallocate(fd, 0, offset + 1 - kShmPage, kShmPage) != 0 && errno != EOPNOTSUPP) return -1;
  }
  return RealPwrite()(fd, data, size, offset);
}

}  // namespace

void WholeSharedMemoryPages() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix");
    if (!unix_vfs || unix_vfs->iVersion < 3) return;
    const sqlite3_syscall_ptr real = unix_vfs->xGetSystemCall(unix_vfs, "pwrite64");
    if (!real) return;  // a build that grows the file some other way
    RealPwrite() = reinterpret_cast<Pwrite64>(real);
    unix_vfs->xSetSystemCall(unix_vfs, "pwrite64",
                             reinterpret_cast<sqlite3_syscall_ptr>(WholePageWrite));
  });
}

}  // namespace grimbo
