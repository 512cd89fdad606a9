// GRIMBO.BSY, the one lock between nodes: an empty file whose existence says
// that GRIMBO runs or GR_CHECK rewrites GRIMBO.CRS.
//
// Testing and taking are one step, so two nodes starting at the same moment
// cannot both pass. The holder also keeps an advisory lock (flock) on the
// file for as long as it holds the flag; the file appears already locked (it
// is made under another name, locked, then linked into place). So a node that
// finds the file but gets its lock knows the holder died without removing it
// and takes the flag over, instead of the board being locked for good.
// A flag taken here is removed again when the object goes, on every way out.
#pragma once

#include <string>

namespace grimbo {

enum class BusyResult {
  kTaken,       ///< the flag is ours
  kTakenOver,   ///< the flag was left by a holder that is gone; it is ours now
  kBusy,        ///< a live holder has it
  kNotCreated,  ///< the file could not be made; go on without it
};

inline bool Holds(BusyResult r) { return r == BusyResult::kTaken || r == BusyResult::kTakenOver; }

class BusyFlag {
 public:
  explicit BusyFlag(std::string path) : path_(std::move(path)) {}
  ~BusyFlag() { Release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  BusyResult Take();
  /// Removes the flag if this object holds it.
  void Release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  BusyResult TakeOver();

  std::string path_;
  int fd_ = -1;  ///< the locked file while the flag is ours
};

}  // namespace grimbo
