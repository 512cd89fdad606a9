// The placement's steps, and their undoing when one fails.
#include "common/place_record.h"

#include <cerrno>

#include "common/curse_recovery.h"
#include "common/data_paths.h"
#include "common/file_ops.h"
#include "common/step_journal.h"

namespace grimbo {
namespace {

std::int64_t WholeRecords(const std::string& path) {
  const std::int64_t size = FileOps::SizeOf(path);
  return size - size % static_cast<std::int64_t>(sizeof(CurseRecord));
}

/// The record at offset size, cutting off what lies behind it (the piece of
/// a record that a failed write left), synced.
bool AppendAt(FileOps& files, const std::string& path, std::int64_t size, const CurseRecord& record,
              std::string& why) {
  File file = files.Open(path, FileOps::Mode::kUpdate);
  if (!file) return why = StepFailure("open", path, errno), false;
  if (!file.Truncate(size)) return why = StepFailure("truncate", path, errno), false;
  if (!file.WriteAt(&record, sizeof record, size))
    return why = StepFailure("write", path, errno), false;
  if (!file.Sync()) return why = StepFailure("fsync", path, errno), false;
  if (!file.Close()) return why = StepFailure("close", path, errno), false;
  return true;
}

/// Tells the sysop of the piece of a record that a write cut short left at
/// the end of a file: the append cuts it off, so every record stays aligned.
void LogTornTail(HostServices& host, const std::string& path, std::string_view name,
                 std::int64_t whole, const std::string& log_prefix) {
  const std::int64_t torn = FileOps::SizeOf(path) - whole;
  if (torn <= 0) return;
  host.LogLine(0, log_prefix + std::string(name) + " ended in " + std::to_string(torn) +
                      " bytes of a torn record; they are cut off before the curse is added");
}

}  // namespace

Placement PlaceRecord(HostServices& host, const CurseRecord& record,
                      const std::function<bool(const StoreMark&)>& pay,
                      const std::string& log_prefix) {
  const std::string dir = host.Data().system_path;
  const std::string journal_path = dir + std::string(kPlaceJournalFile);
  const std::string pending = dir + std::string(kPendingFile);
  const std::string history = dir + std::string(kHistoryFile);
  // A placement of this run that could not be undone is finished first.
  if ((FileOps::Exists(journal_path) || FileOps::Exists(dir + std::string(kCheckJournalFile))) &&
      !RecoverCurseFiles(host, log_prefix))
    return Placement::kNotStored;

  FileOps files(host);
  const PlaceJournal journal{NewToken(), WholeRecords(pending), WholeRecords(history)};
  LogTornTail(host, pending, kPendingFile, journal.pending_size, log_prefix);
  LogTornTail(host, history, kHistoryFile, journal.history_size, log_prefix);
  std::string why;
  auto undo = [&] {
    std::string cut_why;
    // Left for the next holder of the busy flag when a cut failed.
    if (CutBack(files, pending, journal.pending_size, cut_why) &&
        CutBack(files, history, journal.history_size, cut_why) && files.Unlink(journal_path))
      files.SyncDir(dir);
  };
  if (!WriteJournal(files, journal_path, PlaceJournalText(journal), why)) {
    host.LogLine(0, log_prefix + "Cannot place the curse: " + why + " -> nothing charged");
    files.Unlink(journal_path + ".new");
    files.Unlink(journal_path);
    return Placement::kNotStored;
  }
  if (!AppendAt(files, pending, journal.pending_size, record, why) ||
      !AppendAt(files, history, journal.history_size, record, why)) {
    host.LogLine(0, log_prefix + "Cannot place the curse: " + why + " -> nothing charged");
    undo();
    return Placement::kNotStored;
  }
  if (!pay({journal.token, 0})) {
    host.LogLine(
        0,
        log_prefix + "Cannot store the payment in USERS.DB -> curse taken back, nothing charged");
    undo();
    return Placement::kNotPaid;
  }
  // Placed. A journal that stays is finished by the next holder of the flag.
  if (!files.Unlink(journal_path) || !files.SyncDir(dir))
    host.LogLine(0, log_prefix +
                        "Cannot remove GRIMBO.PLC: " + StepFailure("unlink", journal_path, errno) +
                        " -> the curse is placed; the next holder of the busy flag removes it");
  return Placement::kPlaced;
}

}  // namespace grimbo
