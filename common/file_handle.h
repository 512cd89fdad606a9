// FileHandle: a std::FILE that is closed when it goes out of scope.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace grimbo {

class FileHandle {
 public:
  FileHandle(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
  /// Takes over a file already open (nullptr: none).
  explicit FileHandle(std::FILE* file) : file_(file) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      Close();
      file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  /// Closes now; false when the close (the final flush) failed.
  bool Close() {
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

}  // namespace grimbo
