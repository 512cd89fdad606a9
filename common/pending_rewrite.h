// PendingRewrite: how a logon check consumes the pending file and puts back
// what stays pending, so that every curse in it is applied exactly once
// whatever step a kill, a power cut or an I/O error interrupts.
//
// The check's journal GRIMBO.JNL (token, phase) is written first; then
// GRIMBO.CRS is renamed to GRIMBO.TMP, which nothing changes until the check
// is over, so a curse is known by its number in it. Each curse applied is
// stored by the host together with the mark (token, number): USERS.DB is the
// record of truth for which curses of GRIMBO.TMP are gone. The records that
// stay are streamed into GRIMBO.NEW; once it is whole and synced the journal
// says "ready", GRIMBO.NEW becomes GRIMBO.CRS in one rename, and GRIMBO.TMP
// and the journal go, in that order. The next holder of the busy flag finds
// a journal left by a node that died and finishes its step: in "applying" it
// writes GRIMBO.NEW anew from GRIMBO.TMP less the marked curses, in "ready"
// it does the renames and unlinks that are left (RecoverCurseFiles).
//
// A GRIMBO.TMP without a journal was left by an older build: it holds
// pending curses older than those of GRIMBO.CRS, and both are read, it first.
//
// The first failing step is logged, once; the journal then stays for the
// next holder of the busy flag, and nothing is lost or applied twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/file_ops.h"
#include "common/record_stream.h"
#include "common/step_journal.h"
#include "host/host_services.h"

namespace grimbo {

class PendingRewrite {
 public:
  /// log_prefix opens the module's log lines ("Gr_Check 3.1 : ").
  PendingRewrite(HostServices& host, std::string log_prefix);
  /// Touches no file: a rewrite begun and not finished is left as a kill
  /// leaves it, for the next holder of the busy flag. A module the host may
  /// end while the rewrite is open calls Finish from its type-7 handler.
  ~PendingRewrite() = default;
  PendingRewrite(const PendingRewrite&) = delete;
  PendingRewrite& operator=(const PendingRewrite&) = delete;

  enum class Start {
    kNothing,  ///< no pending file: nothing to do
    kReady,
    kFailed,  ///< a step failed (logged); nothing changed that matters
  };
  /// A new check of the pending files as they are.
  Start Begin();
  /// Takes up the check of a journal in phase "applying".
  Start Resume(const CheckJournal& journal);
  /// Whether Begin found a GRIMBO.TMP of an older build.
  bool found_copy() const { return found_copy_; }
  const std::string& token() const { return journal_.token; }

  /// The next pending record in file order; false at the end or on a
  /// failure (logged).
  bool Next(CurseRecord& record);
  /// The mark for the record last handed out, to store its damage with.
  StoreMark Mark();
  /// The record last handed out stays pending.
  void Keep(const CurseRecord& record);
  /// Writes the rest (every record not handed out stays pending), then puts
  /// the rewrite in place. False on a failure (logged; the journal stays for
  /// the next holder of the busy flag). Once done, a further call does nothing.
  bool Finish();
  /// Stops here and leaves everything as it stands (the journal in
  /// "applying", GRIMBO.TMP whole) for the next holder of the busy flag,
  /// who reads the marks afresh: for a store whose outcome nobody can tell.
  void Leave();
  bool failed() const { return failed_; }
  std::int64_t kept() const { return kept_; }

  /// The renames and unlinks of phase "ready"; false when one fails (why).
  static bool FinishReady(FileOps& files, const std::string& dir, std::string& why);

 private:
  Start Open();
  void Fail(const std::string& why);
  /// After a failure before any store: the files as Begin found them.
  void Rollback();

  HostServices& host_;
  FileOps files_;
  std::string prefix_;
  std::string dir_;
  CheckJournal journal_;
  std::unique_ptr<RecordInput> input_;
  RecordOutput output_;
  bool begun_ = false;   ///< the journal is written and the rewrite not finished
  bool fresh_ = false;   ///< begun here, not taken up from a journal
  bool marked_ = false;  ///< a store against the token was tried
  bool failed_ = false;
  bool found_copy_ = false;
  std::int64_t kept_ = 0;
};

}  // namespace grimbo
