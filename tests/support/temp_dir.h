// TempDir: a fresh directory for one test (under /tmp, or a parent given),
// removed with all it holds when the test ends. Without one the test stops:
// it never falls back to a directory it did not make, so it never removes
// anything but its own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace grimbo::testing {

class TempDir {
 public:
  /// Under parent: a benchmark that syncs wants a disk, and /tmp may be in memory.
  explicit TempDir(const std::string& parent = "/tmp") {
    std::string pattern = parent + "/grimbo-dir-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("TempDir: mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& file) const { return path_ + "/" + file; }

 private:
  std::string path_;
};

}  // namespace grimbo::testing
