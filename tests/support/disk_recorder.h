// DiskRecorder: what a power cut or a kernel crash may leave of a directory,
// after the file layer that SQLite tests itself with. It looks at the
// directory before every file step (the fault plan's and the SQLite VFS
// shim's, see power_cut), notes each change as an operation (a name made,
// renamed or removed; the bytes of a file changed) and each sync that went
// through, and gives for any point of the run the states that a crash there
// may leave under one of four models:
//
// - kKill: a process killed; everything written stands.
// - kOrdered: an ext4-like journal. Names change in the order they were
//   made, so a crash keeps a prefix of the name changes since the last sync
//   (any sync commits the journal); a file's bytes written since its last
//   sync may be lost or torn.
// - kWeak: a weak Linux file system: every name change since the last sync
//   of the directory may be lost on its own, except that a new file's name
//   is there once the file is synced; bytes as in kOrdered.
// - kPosix: the POSIX minimum: only a sync of the directory keeps a name
//   change; bytes as in kOrdered.
//
// The bytes of a file not synced are any of its versions since its last
// sync, or its last write torn halfway. When a point has few states every
// one is given; otherwise a sample drawn from the caller's random source.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo::testing {

enum class CrashModel { kKill, kOrdered, kWeak, kPosix };
inline constexpr CrashModel kCrashModels[] = {CrashModel::kKill, CrashModel::kOrdered,
                                              CrashModel::kWeak, CrashModel::kPosix};
const char* ModelName(CrashModel model);

/// A directory as a crash leaves it: file name to bytes.
using DiskState = std::map<std::string, std::string>;

class DiskRecorder {
 public:
  /// recorded says which names of dir take part (not a log the audit
  /// starts afresh, not SQLite's shared memory).
  DiskRecorder(std::string dir, std::function<bool(const std::string&)> recorded);

  /// Notes what changed since the last look; the first look is the state
  /// the run starts from, taken as on the disk. Returns the point here.
  std::size_t Look();
  /// A sync of path (a file of the directory, or the directory) went
  /// through, right after the last look.
  void Synced(std::string_view path);

  /// The states a crash at point leaves under model, at most limit.
  std::vector<DiskState> States(std::size_t point, CrashModel model, std::size_t limit,
                                std::mt19937& random) const;

 private:
  struct Op {
    enum Kind { kName, kData, kSync, kSyncDir } kind;
    int file = -1;                                   ///< kData, kSync
    std::string bytes;                               ///< kData: the whole file after it
    std::vector<std::pair<std::string, int>> names;  ///< kName: name to file, -1 gone
    std::vector<int> made;  ///< kName: files that got their first name here
  };

  std::string dir_;
  std::function<bool(const std::string&)> recorded_;
  bool looked_ = false;
  std::map<std::string, int> start_names_;
  std::map<int, std::string> start_bytes_;
  std::map<std::string, int> names_;
  std::map<int, std::string> bytes_;
  std::map<ino_t, int> ids_;  ///< inodes linked now, by file
  int next_id_ = 0;
  std::vector<Op> ops_;
};

/// Writes state into the empty directory dir.
void WriteState(const std::string& dir, const DiskState& state);

}  // namespace grimbo::testing
