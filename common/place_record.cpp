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
                      const std::function<StoreResult(const StoreMark&)>& pay,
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
  const std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
  const PlaceJournal journal{NewToken(), WholeRecords(pending), WholeRecords(history), bytes};
  const bool makes_file = !FileOps::Exists(pending) || !FileOps::Exists(history);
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
  // The record at each file's size, cutting off the piece of a record that
  // a failed write left behind it; a file made here has its name on the
  // disk before anybody pays for what it holds.
  auto append = [&] {
    if (!PutAt(files, pending, journal.pending_size, bytes, why) ||
        !PutAt(files, history, journal.history_size, bytes, why))
      return false;
    if (makes_file && !files.SyncDir(dir)) return why = StepFailure("fsync", dir, errno), false;
    return true;
  };
  if (!append()) {
    host.LogLine(0, log_prefix + "Cannot place the curse: " + why + " -> nothing charged");
    undo();
    return Placement::kNotStored;
  }
  const StoreResult paid = pay({journal.token, 0});
  if (paid == StoreResult::kUnsettled) {
    host.LogLine(0, log_prefix +
                        "Cannot tell whether the payment is stored in USERS.DB -> the next holder "
                        "of the busy flag keeps the curse or takes it back");
    return Placement::kUnsettled;
  }
  if (paid == StoreResult::kFailed) {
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
