// FileOps: the steps of the record files on the system directory (open,
// read, write, fsync, close, rename, unlink, truncate), each one POSIX call
// behind this one seam. Before each step the host's fault plan (a test
// host's) may fail it with an errno, so every step of the logon check and of
// the placement can be made to fail in turn; on a board it runs as it is.
//
// Every failure leaves errno set and is the caller's to log.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/unique_fd.h"
#include "host/host_services.h"

namespace grimbo {

class FileOps;

/// An open file descriptor, closed when it goes.
class File {
 public:
  File() = default;

  explicit operator bool() const { return static_cast<bool>(fd_); }
  /// Reads up to size bytes: the count read, 0 at the end, -1 on failure.
  long Read(void* data, std::size_t size);
  /// Writes all of it at the file position; false when not all went.
  bool Write(const void* data, std::size_t size);
  bool WriteAt(const void* data, std::size_t size, std::int64_t offset);
  /// Reads up to size bytes at offset: the count read, -1 on failure.
  long ReadAt(void* data, std::size_t size, std::int64_t offset);
  bool Truncate(std::int64_t size);
  /// fdatasync: what was written is on the disk.
  bool Sync();
  bool Close();
  /// The size, -1 when fstat fails; not a step of its own.
  std::int64_t Size() const;
  /// Moves the file position to offset from the start; a part of the read
  /// that follows, not a step of its own.
  bool Seek(std::int64_t offset);

 private:
  friend class FileOps;
  File(UniqueFd fd, FileFaults* faults, std::string path)
      : fd_(std::move(fd)), faults_(faults), path_(std::move(path)) {}
  bool Allowed(FileStep step) const;

  UniqueFd fd_;
  FileFaults* faults_ = nullptr;
  std::string path_;
};

class FileOps {
 public:
  explicit FileOps(HostServices& host) : faults_(host.Faults()) {}
  /// The steps with no fault plan, for the sysop's commands and the web.
  FileOps() = default;

  enum class Mode {
    kRead,    ///< an existing file, read only
    kCreate,  ///< write only, made afresh (FreshFile: whatever stood there removed, no link
              ///< followed)
    kUpdate,  ///< write only, made if missing, kept as it is otherwise
  };
  File Open(const std::string& path, Mode mode);
  bool Rename(const std::string& from, const std::string& to);
  /// True when path is gone afterwards, also when it was never there.
  bool Unlink(const std::string& path);
  /// fsync of the directory: the renames and unlinks in it are on the disk.
  bool SyncDir(const std::string& dir);
  /// Whether path exists; not a step (a failing stat says "there").
  static bool Exists(const std::string& path);
  /// Size of the file at path in bytes, 0 when missing or no plain file.
  static std::int64_t SizeOf(const std::string& path);

 private:
  bool Allowed(FileStep step, std::string_view path) const;
  FileFaults* faults_ = nullptr;
};

/// Cuts the file at path back to size when it is longer (a missing file is
/// never longer), synced: what an undone append leaves. On a failure why
/// names the step.
bool CutBack(FileOps& files, const std::string& path, std::int64_t size, std::string& why);

/// bytes written at offset of the file at path (made if missing), cutting
/// off what lies behind them, synced: an append that can be done again.
bool PutAt(FileOps& files, const std::string& path, std::int64_t offset, std::string_view bytes,
           std::string& why);

/// Whether the file at path holds bytes at offset; false too when it cannot
/// be read.
bool HoldsAt(FileOps& files, const std::string& path, std::int64_t offset, std::string_view bytes);

/// "write GRIMBO.NEW (No space left on device)": the step, the file's name
/// and errno's text, for a log line.
std::string StepFailure(std::string_view step, const std::string& path, int error);

}  // namespace grimbo
