// The record files' steps over POSIX, each asking the fault plan first.
#include "common/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/fresh_file.h"

namespace grimbo {
namespace {

// With no plan, each step is allowed. A non-zero answer from the plan becomes errno, so a refused
// step looks to the caller just like a POSIX call that failed with that error.
bool Ask(FileFaults* faults, FileStep step, std::string_view path) {
  if (!faults) return true;
  if (const int error = faults->Before(step, path); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace

bool File::Allowed(FileStep step) const { return Ask(faults_, step, path_); }

long File::Read(void* data, std::size_t size) {
  if (!Allowed(FileStep::kRead)) return -1;
  // Repeats only when a signal interrupted the call before a byte came. A count below size is
  // handed back as it is, so the caller must go by the count.
  for (;;) {
    const ssize_t n = ::read(fd_.get(), data, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool File::Write(const void* data, std::size_t size) {
  if (!Allowed(FileStep::kWrite)) return false;
  const char* at = static_cast<const char*>(data);
  // One call may take only a part: with 10 bytes to go and 6 taken, at moves on by 6 and 4 remain.
  // The plan is asked once for the whole write, not for each piece.
  while (size > 0) {
    const ssize_t n = ::write(fd_.get(), at, size);
    if (n < 0 && errno == EINTR) continue;
    // A count of 0 with bytes left ends the loop too, which would otherwise spin. On false, a part
    // may already be in the file.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool File::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
  if (!Allowed(FileStep::kWrite)) return false;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite neither uses nor moves the file position, so offset is advanced by hand: 10 bytes at
    // 100 with 6 taken go on with 4 at 106.
    const ssize_t n = ::pwrite(fd_.get(), at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long File::ReadAt(void* data, std::size_t size, std::int64_t offset) {
  if (!Allowed(FileStep::kRead)) return -1;
  for (;;) {
    const ssize_t n = ::pread(fd_.get(), data, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

// ftruncate also lengthens a shorter file, filling it with zero bytes, and leaves the file
// position where it was.
bool File::Truncate(std::int64_t size) {
  return Allowed(FileStep::kTruncate) && ::ftruncate(fd_.get(), static_cast<off_t>(size)) == 0;
}

bool File::Sync() { return Allowed(FileStep::kSync) && ::fdatasync(fd_.get()) == 0; }

bool File::Close() {
  // Closing again is a success and does not ask the plan a second time.
  if (!fd_) return true;
  const bool allowed = Allowed(FileStep::kClose);
  // The real close may overwrite errno, so the plan's error is kept and put back for the caller's
  // log line.
  const int saved = errno;
  const bool closed = fd_.Close();  // the descriptor goes either way
  if (!allowed) errno = saved;
  return allowed && closed;
}

std::int64_t File::Size() const {
  struct stat st {};
  return ::fstat(fd_.get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool File::Seek(std::int64_t offset) {
  return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool FileOps::Allowed(FileStep step, std::string_view path) const {
  return Ask(faults_, step, path);
}

File FileOps::Open(const std::string& path, Mode mode) {
  if (!Allowed(FileStep::kOpen, path)) return {};
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    // No flags are added, because FreshFile opens with its own. Release takes the descriptor out
    // of the temporary, whose destructor would otherwise remove the new file.
    case Mode::kCreate: break;
    // There is no O_TRUNC: CutBack and PutAt need the bytes that are already there.
    case Mode::kUpdate: flags |= O_WRONLY | O_CREAT; break;
  }
  // A new file is staged at a fixed name: never through a link planted there.
  UniqueFd fd = mode == Mode::kCreate ? FreshFile(path, 0644).Release()
                                      : UniqueFd(::open(path.c_str(), flags, 0644));
  if (!fd) return {};
  return File(std::move(fd), faults_, path);
}

bool FileOps::Rename(const std::string& from, const std::string& to) {
  return Allowed(FileStep::kRename, from) && ::rename(from.c_str(), to.c_str()) == 0;
}

// A missing file counts as removed, so a cleanup that was interrupted can simply be run again.
bool FileOps::Unlink(const std::string& path) {
  return Allowed(FileStep::kUnlink, path) && (::unlink(path.c_str()) == 0 || errno == ENOENT);
}

bool FileOps::SyncDir(const std::string& dir) {
  if (!Allowed(FileStep::kSync, dir)) return false;
  // fsync needs a descriptor, so the directory itself is opened; an empty name means the current
  // one.
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  const bool synced = ::fsync(fd.get()) == 0;
  // Closing the descriptor may change errno, and the caller wants the error of the fsync.
  const int saved = errno;
  fd.Reset();
  errno = saved;
  return synced;
}

bool FileOps::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::int64_t FileOps::SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
             ? static_cast<std::int64_t>(st.st_size)
             : 0;
}

bool CutBack(FileOps& files, const std::string& path, std::int64_t size, std::string& why) {
  // Checked before the open, since kUpdate would create a missing file and Truncate would lengthen
  // a short one. With size 200, a file of 300 bytes is cut and one of 150 is left alone.
  if (FileOps::SizeOf(path) <= size) return true;
  File file = files.Open(path, FileOps::Mode::kUpdate);
  // The comma expression fills why from errno and then yields false, all before file is destroyed
  // and its close can disturb errno.
  if (!file) return why = StepFailure("open", path, errno), false;
  if (!file.Truncate(size)) return why = StepFailure("truncate", path, errno), false;
  if (!file.Sync()) return why = StepFailure("fsync", path, errno), false;
  if (!file.Close()) return why = StepFailure("close", path, errno), false;
  return true;
}

bool PutAt(FileOps& files, const std::string& path, std::int64_t offset, std::string_view bytes,
           std::string& why) {
  File file = files.Open(path, FileOps::Mode::kUpdate);
  if (!file) return why = StepFailure("open", path, errno), false;
  // Cutting first makes a repeat end in the same file: if an earlier try at offset 100 left 130
  // bytes, the 30 go before bytes is written again.
  if (!file.Truncate(offset)) return why = StepFailure("truncate", path, errno), false;
  if (!file.WriteAt(bytes.data(), bytes.size(), offset))
    return why = StepFailure("write", path, errno), false;
  if (!file.Sync()) return why = StepFailure("fsync", path, errno), false;
  // Closed by hand because a close left to the destructor could not report its failure.
  if (!file.Close()) return why = StepFailure("close", path, errno), false;
  return true;
}

bool HoldsAt(FileOps& files, const std::string& path, std::int64_t offset, std::string_view bytes) {
  // Offset 100 with 20 bytes needs a file of at least 120; a shorter one is answered without an
  // open step.
  if (FileOps::SizeOf(path) < offset + static_cast<std::int64_t>(bytes.size())) return false;
  File file = files.Open(path, FileOps::Mode::kRead);
  std::string found(bytes.size(), '\0');
  return file &&
         file.ReadAt(found.data(), found.size(), offset) == static_cast<long>(found.size()) &&
         found == bytes;
}

std::string StepFailure(std::string_view step, const std::string& path, int error) {
  // Only the part after the last slash is shown; a path without a slash is used whole.
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return std::string(step) + " " + name + " (" + std::strerror(error) + ")";
}

}  // namespace grimbo
