// The VFS shim: every call handed to the unix VFS, the file steps of the
// database and its WAL asked about first.
#include "tests/support/crash_vfs.h"

#include <cerrno>
#include <stdexcept>

namespace grimbo::testing {

// Puts a thin layer between SQLite and its default VFS, so that chosen file steps can be reported
// or made to fail. CrashVfs fills its table with these functions and registers it; Open then
// places a File in front of the real file and decides whether its steps are asked about. From
// there SQLite calls through kMethods, where Write, Truncate and Sync go through Ask first and the
// rest is forwarded as it comes. An object of CrashVfs must outlive the connections opened through
// it, since the files point to its FileFaults.
struct CrashVfsShim {
  /// Our file, with the unix VFS's file right behind it.
  struct File {
    // Must stay the first member: SQLite knows the file only by a pointer to this part, and Of
    // casts that pointer back to File.
    sqlite3_file base;
    FileFaults* faults;  ///< null: a file whose steps nobody asks about
    const char* path;    ///< SQLite keeps the name alive until the close
    // Valid only because the constructor asks SQLite for room for both structures in szOsFile.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static_assert(sizeof(File) % 8 == 0, "the unix file behind it stays aligned");

  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* Real(sqlite3_file* f) { return Of(f)->Real(); }
  // The constructor stores its object in pAppData, which is how a static function gets back to it.
  static CrashVfs& Self(sqlite3_vfs* vfs) { return *static_cast<CrashVfs*>(vfs->pAppData); }
  static sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return Self(vfs).real_; }

  /// 0 when the step may run, else the errno it fails with.
  static int Ask(sqlite3_file* f, FileStep step) {
    File* file = Of(f);
    return file->faults ? file->faults->Before(step, file->path) : 0;
  }

  static int Close(sqlite3_file* f) {
    const int rc = Real(f)->pMethods->xClose(Real(f));
    // A null method table marks the file as closed to SQLite. The real close comes first and its
    // result is passed on.
    f->pMethods = nullptr;
    return rc;
  }
  static int Read(sqlite3_file* f, void* data, int n, sqlite3_int64 at) {
    return Real(f)->pMethods->xRead(Real(f), data, n, at);
  }
  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    // A refused write never reaches the real file. A full disk has a result code of its own in
    // SQLite, and any other errno becomes a general write error.
    if (const int error = Ask(f, FileStep::kWrite); error != 0)
      return error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), data, n, at);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (Ask(f, FileStep::kTruncate) != 0) return SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) {
    if (Ask(f, FileStep::kSync) != 0) return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
  }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
  }
  // Locks are taken on the real file, so connections inside and outside this layer still exclude
  // each other.
  static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
  static int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
  }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  }
  // The shared memory calls are needed for the WAL and go through unasked.
  static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
  static int ShmUnmap(sqlite3_file* f, int remove) {
    return Real(f)->pMethods->xShmUnmap(Real(f), remove);
  }
  static int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), at, n, out);
  }
  static int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), at, p);
  }

  // The entries are matched by position, so their order must be that of sqlite3_io_methods.
  // Version 3 promises SQLite the shared memory calls and the Fetch pair; the forwarders do not
  // look at the real file's version, so its table must have them too.
  static constexpr sqlite3_io_methods kMethods = {3,
                                                  Close,
                                                  Read,
                                                  Write,
                                                  Truncate,
                                                  Sync,
                                                  FileSize,
                                                  Lock,
                                                  Unlock,
                                                  CheckReservedLock,
                                                  FileControl,
                                                  SectorSize,
                                                  DeviceCharacteristics,
                                                  ShmMap,
                                                  ShmLock,
                                                  ShmBarrier,
                                                  ShmUnmap,
                                                  Fetch,
                                                  Unfetch};

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    File* file = Of(f);
    // SQLite passes a null name for some temporary files. Those, and files such as a rollback
    // journal, get null faults and pass straight through.
    const bool asked = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0 && name;
    file->faults = asked ? &Self(vfs).faults_ : nullptr;
    file->path = name;
    const int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, file->Real(), flags, out_flags);
    // SQLite calls xClose after a failed open if the method table is set. Ours is therefore set
    // only when the real file has one, so Close never calls through a null table.
    f->pMethods = file->Real()->pMethods ? &kMethods : nullptr;
    return rc;
  }
  // Forwarders hand over the real VFS, not ours, because its functions expect their own data
  // behind the pointer. A deletion is not asked about.
  static int Delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
    return RealVfs(vfs)->xDelete(RealVfs(vfs), name, sync_dir);
  }
  static int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
  }
  static int FullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, n, out);
  }
  static void* DlOpen(sqlite3_vfs* vfs, const char* name) {
    return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
  }
  static void DlError(sqlite3_vfs* vfs, int n, char* out) {
    RealVfs(vfs)->xDlError(RealVfs(vfs), n, out);
  }
  static void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
  }
  static void DlClose(sqlite3_vfs* vfs, void* handle) {
    RealVfs(vfs)->xDlClose(RealVfs(vfs), handle);
  }
  static int Randomness(sqlite3_vfs* vfs, int n, char* out) {
    return RealVfs(vfs)->xRandomness(RealVfs(vfs), n, out);
  }
  static int Sleep(sqlite3_vfs* vfs, int us) { return RealVfs(vfs)->xSleep(RealVfs(vfs), us); }
  static int CurrentTime(sqlite3_vfs* vfs, double* out) {
    return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
  }
  static int GetLastError(sqlite3_vfs* vfs, int n, char* out) {
    return RealVfs(vfs)->xGetLastError(RealVfs(vfs), n, out);
  }
  static int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
  }
  // An override set here goes into the real VFS, so it outlasts this layer.
  static int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return RealVfs(vfs)->xSetSystemCall(RealVfs(vfs), name, call);
  }
  static sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
    return RealVfs(vfs)->xGetSystemCall(RealVfs(vfs), name);
  }
  static const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
    return RealVfs(vfs)->xNextSystemCall(RealVfs(vfs), name);
  }
};

CrashVfs::CrashVfs(FileFaults& faults) : real_(sqlite3_vfs_find(nullptr)), faults_(faults) {
  // The system call entries of the table came with version 3, and they are forwarded without a
  // further check.
  if (!real_ || real_->iVersion < 3) throw std::runtime_error("no unix VFS to wrap");
  using S = CrashVfsShim;
  vfs_.iVersion = 3;
  // SQLite allocates this many bytes for each file. On a 64-bit platform File takes three
  // pointers, 24 bytes, so a real file of 120 bytes would make 144.
  vfs_.szOsFile = static_cast<int>(sizeof(S::File)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = "grimbo-crash";
  // The address must stay the same while the VFS is registered, which the deleted copy operations
  // help to keep.
  vfs_.pAppData = this;
  vfs_.xOpen = S::Open;
  vfs_.xDelete = S::Delete;
  vfs_.xAccess = S::Access;
  vfs_.xFullPathname = S::FullPathname;
  vfs_.xDlOpen = S::DlOpen;
  vfs_.xDlError = S::DlError;
  vfs_.xDlSym = S::DlSym;
  vfs_.xDlClose = S::DlClose;
  vfs_.xRandomness = S::Randomness;
  vfs_.xSleep = S::Sleep;
  vfs_.xCurrentTime = S::CurrentTime;
  vfs_.xGetLastError = S::GetLastError;
  vfs_.xCurrentTimeInt64 = S::CurrentTimeInt64;
  vfs_.xSetSystemCall = S::SetSystemCall;
  vfs_.xGetSystemCall = S::GetSystemCall;
  vfs_.xNextSystemCall = S::NextSystemCall;
  // The 1 makes this the default VFS. Connections that are already open keep the one they were
  // opened with.
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("VFS not registered");
}

// Connections opened through this VFS must be closed before, as they still point to vfs_. The
// wrapped VFS then becomes the default again.
CrashVfs::~CrashVfs() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

}  // namespace grimbo::testing
