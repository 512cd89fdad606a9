// ReachableBinary: the grimbo binary where any user may run it. Run as root,
// a test that drops to another user (a reader of the board, the board's
// owner) runs a copy in a directory of its own, since the build tree may lie
// in a folder only its owner enters (a clone in /root or any 0700 folder);
// otherwise the build's own binary.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace grimbo::testing {

class ReachableBinary {
 public:
  ReachableBinary() {
    if (geteuid() != 0) return;
    std::filesystem::permissions(bin_.path(), std::filesystem::perms(0755));
    path_ = bin_ / "grimbo";
    std::filesystem::copy_file(GRIMBO_BINARY, path_);
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  const std::string& path() const { return path_; }

 private:
  TempDir bin_;
  std::string path_ = GRIMBO_BINARY;
};

}  // namespace grimbo::testing
