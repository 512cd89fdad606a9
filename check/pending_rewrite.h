// PendingRewrite: how GR_CHECK takes GRIMBO.CRS apart and puts it back
// without losing a pending curse or keeping one it has applied.
//
// GRIMBO.CRS is renamed to GRIMBO.TMP and read whole. A GRIMBO.TMP already
// there was left by a run that ended early: its records are older than those
// of GRIMBO.CRS and both are taken, in that order. Before every wait for the
// caller, GRIMBO.TMP is replaced (write GRIMBO.NEW, rename) by exactly the
// records still pending, so a run that dies there leaves the truth behind.
// That copy is written before a curse's damage is taken (a full or read-only
// disk then keeps the curse pending); after the damage only one rename is left.
// At the end, and on every way out (the destructor runs while the host
// unwinds the module), the records kept and those not reached become the new
// GRIMBO.CRS and GRIMBO.TMP is gone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/curse_record.h"

namespace grimbo {

class PendingRewrite {
 public:
  struct Paths {
    std::string pending;  ///< GRIMBO.CRS
    std::string copy;     ///< GRIMBO.TMP
    std::string next;     ///< GRIMBO.NEW, written then renamed into place
  };

  enum class Start {
    kNothing,      ///< no GRIMBO.CRS and no GRIMBO.TMP: nothing pending
    kReady,        ///< records loaded, the rewrite can be written
    kCannotWrite,  ///< the new file cannot be made: everything left as it was
  };

  explicit PendingRewrite(Paths paths) : paths_(std::move(paths)) {}
  ~PendingRewrite() { Finish(); }
  PendingRewrite(const PendingRewrite&) = delete;
  PendingRewrite& operator=(const PendingRewrite&) = delete;

  Start Begin();
  /// Whether a GRIMBO.TMP of an earlier run was found.
  bool recovered() const { return recovered_; }

  /// The next record in file order; false when all have been handed out.
  bool Next(CurseRecord& record);
  /// The record last handed out stays pending.
  void KeepCurrent();
  /// Writes GRIMBO.NEW without the record last handed out, before its
  /// damage is taken; false when the file system refuses (full, read-only):
  /// then the record must stay pending.
  bool PrepareApply();
  /// The damage has been taken: GRIMBO.NEW replaces GRIMBO.TMP in one
  /// rename, so the record leaves the pending set before the caller is
  /// waited for.
  void CommitApplied();
  /// Writes the new GRIMBO.CRS and removes GRIMBO.TMP; once.
  void Finish();

 private:
  std::vector<CurseRecord> StillPending() const;
  bool WriteFile(const std::string& path, const std::vector<CurseRecord>& records) const;
  bool ReplaceCopy();
  bool RenameNextToCopy();

  Paths paths_;
  std::vector<CurseRecord> records_;
  std::vector<CurseRecord> kept_;
  std::size_t next_ = 0;
  bool active_ = false;
  bool recovered_ = false;
  bool pending_merged_ = false;  ///< GRIMBO.CRS was read beside a left GRIMBO.TMP
};

}  // namespace grimbo
