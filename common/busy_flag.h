// GRIMBO.BSY, the one lock between nodes: an empty file whose existence says
// that GRIMBO runs or GR_CHECK rewrites GRIMBO.CRS.
//
// Testing and taking are one exclusive create, so two nodes starting at the
// same moment cannot both pass. A flag taken here is removed again when the
// object goes, on every way out.
#pragma once

#include <string>

namespace grimbo {

enum class BusyResult {
  kTaken,       ///< the flag is ours
  kBusy,        ///< another holder has it
  kNotCreated,  ///< the file could not be made; go on without it
};

class BusyFlag {
 public:
  explicit BusyFlag(std::string path) : path_(std::move(path)) {}
  ~BusyFlag() { Release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  BusyResult Take();
  /// Removes the flag if this object took it.
  void Release();
  bool held() const { return held_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool held_ = false;
};

}  // namespace grimbo
