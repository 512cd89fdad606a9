// FreshFile: a staging file that is this process's own, at a name others
// could have planted something at (DOOR.SYS.new, GRIMBO.NEW,
// GRIMBO.BSY.<pid>).
//
// It is an exclusive create that follows no symbolic link, so a link planted
// at the name is never written through and a file someone else holds open
// is never shared. Whatever stands at the name already (left by a crash, or
// planted) is removed once, itself and not what a link points at, and the
// create tried again; when that fails too, the staging fails. A FreshFile
// not committed is removed again when it goes out of scope.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/file_handle.h"
#include "common/unique_fd.h"

namespace grimbo {

class FreshFile {
 public:
  /// Creates path with the permission bits mode (less the umask).
  FreshFile(std::string path, unsigned mode);
  ~FreshFile();
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;

  explicit operator bool() const { return static_cast<bool>(fd_); }
  /// The open descriptor, for the caller's own fchmod, flock or fdopen.
  int fd() const { return fd_.get(); }
  /// Writes every byte; false (errno set) when it cannot.
  bool Write(std::string_view bytes);
  /// Closes the file and renames it to target; false (errno set, the file
  /// removed) when either fails.
  bool Commit(const std::string& target);
  /// Gives up the descriptor to the caller, who owns it and the file at path.
  UniqueFd Release() { return std::move(fd_); }

 private:
  std::string path_;
  UniqueFd fd_;
};

/// The stdio form for writers that use FILE: an exclusive create as above,
/// opened "wb"; empty when it cannot be made. The caller renames or removes it.
FileHandle OpenFreshFile(const std::string& path);

}  // namespace grimbo
