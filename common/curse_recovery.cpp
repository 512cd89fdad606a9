// Finishing or undoing the step of a node that did not end it.
#include "common/curse_recovery.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "common/data_paths.h"
#include "common/file_ops.h"
#include "common/pending_rewrite.h"
#include "common/step_journal.h"

namespace grimbo {
namespace {

class Recovery {
 public:
  Recovery(HostServices& host, std::string_view prefix)
      : host_(host), files_(host), prefix_(prefix), dir_(host.Data().system_path) {}

  bool Run() { return Placement() && Check(); }

 private:
  void Log(const std::string& text) { host_.LogLine(0, prefix_ + text); }
  bool Cannot(const std::string& why) {
    Log("Cannot finish the step of a node that ended early: " + why +
        " -> curse files left as they are");
    return false;
  }

  bool Marks(const std::string& token, std::set<std::int64_t>& out) {
    std::vector<std::int64_t> records;
    if (!host_.ReadMarks(token, records)) return false;
    out.insert(records.begin(), records.end());
    return true;
  }

  enum class Found { kNone, kJournal, kFailed };
  /// Reads and parses the journal file; a failure is logged.
  template <typename Journal>
  Found Read(std::string_view file, bool (*parse)(const std::string&, Journal&), Journal& journal) {
    std::string text, why;
    switch (ReadJournal(files_, dir_ + std::string(file), text, why)) {
      case JournalRead::kNone: return Found::kNone;
      case JournalRead::kFailed: return Cannot(why), Found::kFailed;
      case JournalRead::kGarbled: break;
      case JournalRead::kFound:
        if (parse(text, journal)) return Found::kJournal;
        break;
    }
    // Written whole or not at all: this is no journal of ours, and the files
    // are left for the sysop to look at.
    Cannot(std::string(file) + " is not a journal of Grimbo");
    return Found::kFailed;
  }

  bool Placement() {
    const std::string path = dir_ + std::string(kPlaceJournalFile);
    std::string why;
    PlaceJournal journal;
    if (const Found found = Read(kPlaceJournalFile, ParsePlaceJournal, journal);
        found != Found::kJournal)
      return found == Found::kNone;
    std::set<std::int64_t> marks;
    if (!Marks(journal.token, marks)) return Cannot("the marks in USERS.DB cannot be read");
    const bool paid = marks.count(0) > 0;
    const std::string pending = dir_ + std::string(kPendingFile);
    const std::string history = dir_ + std::string(kHistoryFile);
    if (!paid && (!CutBack(files_, pending, journal.pending_size, why) ||
                  !CutBack(files_, history, journal.history_size, why)))
      return Cannot(why);
    // A paid curse stands in both files: what a power cut took of an append
    // (or of a new file's name) is written again from the journal's record.
    bool written_again = false;
    for (const auto& [name, size] : {std::pair{kPendingFile, journal.pending_size},
                                     std::pair{kHistoryFile, journal.history_size}}) {
      const std::string file = dir_ + std::string(name);
      if (!paid || journal.record.empty() || HoldsAt(files_, file, size, journal.record)) continue;
      if (FileOps::SizeOf(file) < size)
        return Cannot(std::string(name) + " is shorter than GRIMBO.PLC says");
      if (!PutAt(files_, file, size, journal.record, why)) return Cannot(why);
      written_again = true;
    }
    if (written_again && !files_.SyncDir(dir_)) return Cannot(StepFailure("fsync", dir_, errno));
    if (!files_.Unlink(path)) return Cannot(StepFailure("unlink", path, errno));
    if (!files_.SyncDir(dir_)) return Cannot(StepFailure("fsync", dir_, errno));
    Log(!paid           ? "Curse of a GRIMBO run that ended before its payment taken back"
        : written_again ? "Curse of a GRIMBO run that ended early was paid: kept, its record "
                          "written again"
                        : "Curse of a GRIMBO run that ended early was paid: kept");
    return true;
  }

  bool Check() {
    const std::string path = dir_ + std::string(kCheckJournalFile);
    std::string why;
    CheckJournal journal;
    if (const Found found = Read(kCheckJournalFile, ParseCheckJournal, journal);
        found != Found::kJournal)
      return found == Found::kNone;
    if (journal.ready && !journal.copy_and_pending &&
        !FileOps::Exists(dir_ + std::string(kRewriteFile)) &&
        !FileOps::Exists(dir_ + std::string(kPendingFile)) &&
        FileOps::Exists(dir_ + std::string(kCheckCopyFile))) {
      // "ready" says GRIMBO.NEW was whole, yet neither it nor GRIMBO.CRS is
      // there: its name was lost. It is made again from GRIMBO.TMP and the marks.
      Log("Logon check that ended early left no GRIMBO.NEW -> made again from GRIMBO.TMP");
      journal.ready = false;
    }
    if (journal.ready) {
      if (!PendingRewrite::FinishReady(files_, dir_, why)) return Cannot(why);
      Log("Logon check that ended early finished: GRIMBO.CRS put in place");
      return true;
    }
    if (!FileOps::Exists(dir_ + std::string(kCheckCopyFile))) {
      // It ended before GRIMBO.CRS became GRIMBO.TMP: nothing was applied.
      if (!files_.Unlink(path) || !files_.SyncDir(dir_))
        return Cannot(StepFailure("unlink", path, errno));
      Log("Logon check that ended before it began: GRIMBO.CRS as it was");
      return true;
    }
    std::set<std::int64_t> marks;
    if (!Marks(journal.token, marks)) return Cannot("the marks in USERS.DB cannot be read");
    PendingRewrite rewrite(host_, prefix_);
    if (rewrite.Resume(journal) != PendingRewrite::Start::kReady) return false;
    CurseRecord record;
    std::int64_t applied = 0;
    while (rewrite.Next(record)) {
      if (marks.count(rewrite.Mark().record) > 0)
        ++applied;
      else
        rewrite.Keep(record);
    }
    if (!rewrite.Finish()) return false;  // logged by the rewrite
    Log("Logon check that ended early finished: " + std::to_string(applied) + " curses applied, " +
        std::to_string(rewrite.kept()) + " kept pending");
    return true;
  }

  HostServices& host_;
  FileOps files_;
  std::string prefix_;
  std::string dir_;
};

}  // namespace

bool RecoverCurseFiles(HostServices& host, std::string_view log_prefix) {
  return Recovery(host, log_prefix).Run();
}

}  // namespace grimbo
