// O_CREAT | O_EXCL | O_NOFOLLOW: the one POSIX create that neither follows a
// link nor opens a file that was there before.
#include "common/fresh_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace grimbo {
namespace {

// The second create is tried only if the name was taken and could be unlinked. It is exclusive as
// well, so if another process takes the name in between, the result is -1 and not a shared file.
int CreateExclusive(const std::string& path, unsigned mode) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path.c_str(), kFlags, static_cast<mode_t>(mode));
  if (fd < 0 && errno == EEXIST && unlink(path.c_str()) == 0)
    fd = open(path.c_str(), kFlags, static_cast<mode_t>(mode));
  return fd;
}

}  // namespace

// path_ must stay declared before fd_: members are initialised in that order, and the create reads
// path_.
FreshFile::FreshFile(std::string path, unsigned mode)
    : path_(std::move(path)), fd_(CreateExclusive(path_, mode)) {}

FreshFile::~FreshFile() {
  // A descriptor still held means neither Commit nor Release took over, so the file is removed.
  if (!fd_) return;
  const int error = errno;
  fd_.Reset();
  unlink(path_.c_str());
  errno = error;
}

bool FreshFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FreshFile::Commit(const std::string& target) {
  // The close comes first, so a failed one skips the rename and target keeps its old content.
  if (!fd_.Close() || std::rename(path_.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(path_.c_str());
    errno = error;
    return false;
  }
  return true;
}

FileHandle OpenFreshFile(const std::string& path) {
  UniqueFd fd(CreateExclusive(path, 0644));
  if (!fd) return FileHandle(nullptr);
  std::FILE* file = fdopen(fd.get(), "wb");
  if (file == nullptr) {
    // A failed fdopen leaves the descriptor open and still owned by fd.
    fd.Reset();
    unlink(path.c_str());
    return FileHandle(nullptr);
  }
  fd.Release();  // the FILE owns it now
  return FileHandle(file);
}

}  // namespace grimbo
