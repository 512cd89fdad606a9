// CrashVfs: an SQLite VFS over the default unix one that lets the power-cut
// runs see USERS.DB's own file steps. Every write, truncate and sync of the
// main database file and of its WAL first asks a FileFaults, as FileOps does
// for the record files: the recorder of the run notes the state of the disk
// there (and the sync, once it goes through), and the fault plan may fail
// the step with an errno, which SQLite then sees as its own I/O error.
//
// Made the default VFS for as long as the object lives, so the user base
// opens through it unchanged. The shared memory file (-shm) is no file on the
// disk to a crash: SQLite builds it anew from the WAL.
#pragma once

#include <sqlite3.h>

#include "host/file_faults.h"

namespace grimbo::testing {

class CrashVfs {
 public:
  /// Every step goes to faults, which must outlive the object.
  explicit CrashVfs(FileFaults& faults);
  ~CrashVfs();
  CrashVfs(const CrashVfs&) = delete;
  CrashVfs& operator=(const CrashVfs&) = delete;

 private:
  friend struct CrashVfsShim;
  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  FileFaults& faults_;
};

}  // namespace grimbo::testing
