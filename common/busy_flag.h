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
// The holder also removes the staging files (GRIMBO.BSY.<pid>) that killed
// nodes left behind. Something at the path that is not a plain file (a
// directory, say) is no flag anybody holds: it is reported as what it is.
// Nor is a GRIMBO.BSY with text in it: that is how a sysop closes the game
// on purpose, and it is never taken over (an empty one made by hand is, as
// one left by a dead node).
#pragma once

#include <string>

#include "common/unique_fd.h"

namespace grimbo {

enum class BusyResult {
  kTaken,       ///< the flag is ours
  kTakenOver,   ///< the flag was left by a holder that is gone; it is ours now
  kBusy,        ///< a live holder has it
  kNotCreated,  ///< the file could not be made; go on without it
  kNotAFlag,    ///< something that is not a plain file is in the way (found())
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
  bool held() const { return static_cast<bool>(fd_); }
  /// A cheap look, for a node that waits: the flag is there and a live
  /// holder has its lock. Takes and changes nothing.
  bool HeldByAnother() const;
  const std::string& path() const { return path_; }
  /// After kNotAFlag: what is at the path ("a directory", ...).
  const std::string& found() const { return found_; }

 private:
  BusyResult TakeFlag();
  BusyResult TakeOver();
  /// Removes GRIMBO.BSY.<pid> files whose process is gone.
  void RemoveStaleStaging() const;

  std::string path_;
  std::string found_;
  UniqueFd fd_;  ///< the locked file while the flag is ours
};

/// The log's words for kNotAFlag: "GRIMBO.BSY is a directory, not a busy
/// flag; it keeps every node out until it is removed".
std::string NotAFlag(const BusyFlag& flag);

}  // namespace grimbo
