// The journals of the two steps that change the curse files: GRIMBO.JNL for a
// logon check (which pending file it consumes and how far it got) and
// GRIMBO.PLC for a placement (the sizes of GRIMBO.CRS and GRIMBO.STF before
// the append). Each names its step by a token that the host's store of the
// damage or payment carries as its mark (StoreMark), so the next holder of
// the busy flag can tell from USERS.DB what of the step was stored and
// finish or undo the rest.
//
// Both are small text files of their own beside the 53-byte record files,
// written under a staging name, synced and renamed into place: a journal is
// there whole or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "common/file_ops.h"
#include "host/host_services.h"

namespace grimbo {

struct CheckJournal {
  std::string token;
  /// GRIMBO.NEW holds the rewrite in full: only renames and unlinks are left.
  bool ready = false;
  /// The check reads GRIMBO.TMP and then GRIMBO.CRS (a GRIMBO.TMP left by an
  /// older build beside a GRIMBO.CRS); else GRIMBO.TMP alone.
  bool copy_and_pending = false;
};

struct PlaceJournal {
  std::string token;
  std::int64_t pending_size = 0;  ///< GRIMBO.CRS before the append, whole records
  std::int64_t history_size = 0;  ///< GRIMBO.STF likewise
  /// The 53 bytes of the record appended, so a paid curse whose append a
  /// power cut took can be written again; empty in a journal of an older
  /// build.
  std::string record;
};

enum class JournalRead {
  kNone,  ///< no journal: nothing was left unfinished
  kFound,
  kFailed,   ///< it is there and cannot be read now
  kGarbled,  ///< it is there and is no journal of ours
};

/// 32 hex digits from the system's random source.
std::string NewToken();

std::string CheckJournalText(const CheckJournal& journal);
std::string PlaceJournalText(const PlaceJournal& journal);
bool ParseCheckJournal(const std::string& text, CheckJournal& journal);
bool ParsePlaceJournal(const std::string& text, PlaceJournal& journal);

/// Writes text to path through path + ".new", synced and renamed, and syncs
/// the directory; on failure why says which step.
bool WriteJournal(FileOps& files, const std::string& path, const std::string& text,
                  std::string& why);
/// Reads a journal of at most a few hundred bytes.
JournalRead ReadJournal(FileOps& files, const std::string& path, std::string& text,
                        std::string& why);

/// The directory part of path, with its trailing '/'.
std::string DirOf(const std::string& path);

/// CommitLimits; when the host says it failed, the marks are read back, for
/// a store may fail after its commit reached the disk. kStored when the mark
/// (and the limits with it) is stored; kUnsettled when nobody can tell yet.
StoreResult CommitWithMark(HostServices& host, const StoreMark& mark);

}  // namespace grimbo
