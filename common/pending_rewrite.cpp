// The logon check's rewrite of the pending file, step by step.
#include "common/pending_rewrite.h"

#include <cerrno>

#include "common/data_paths.h"

namespace grimbo {
namespace {

constexpr const char* kLeftForNext = " -> the curses not applied stay pending";

}  // namespace

PendingRewrite::PendingRewrite(HostServices& host, std::string log_prefix)
    : host_(host), files_(host), prefix_(std::move(log_prefix)), dir_(host.Data().system_path) {}

void PendingRewrite::Fail(const std::string& why) {
  if (!failed_) host_.LogLine(0, prefix_ + "Cannot rewrite GRIMBO.CRS: " + why + kLeftForNext);
  failed_ = true;
}

PendingRewrite::Start PendingRewrite::Begin() {
  const std::string copy = dir_ + std::string(kCheckCopyFile);
  const std::string pending = dir_ + std::string(kPendingFile);
  found_copy_ = FileOps::Exists(copy);
  const bool has_pending = FileOps::Exists(pending);
  if (!found_copy_ && !has_pending) return Start::kNothing;
  journal_ = {NewToken(), false, found_copy_ && has_pending};
  std::string why;
  const std::string journal_path = dir_ + std::string(kCheckJournalFile);
  if (!WriteJournal(files_, journal_path, CheckJournalText(journal_), why)) {
    failed_ = true;  // nothing has happened yet: no curse applied, nothing left behind
    host_.LogLine(0, prefix_ + "Cannot begin the logon check: " + why + " -> no curse applied");
    files_.Unlink(journal_path + ".new");
    return Start::kFailed;
  }
  begun_ = true;
  fresh_ = true;
  if (!found_copy_) {
    if (!files_.Rename(pending, copy)) {
      host_.LogLine(0, prefix_ + "Cannot begin the logon check: " +
                           StepFailure("rename", pending, errno) + " -> no curse applied");
      failed_ = true;
      begun_ = false;
      // A journal whose GRIMBO.TMP is missing tells the next holder the same.
      files_.Unlink(journal_path);
      return Start::kFailed;
    }
    // The rename is on the disk before any damage is stored against it.
    if (!files_.SyncDir(dir_)) {
      Fail(StepFailure("fsync", dir_, errno));
      Finish();  // puts the files back as Begin found them
      return Start::kFailed;
    }
  }
  return Open();
}

PendingRewrite::Start PendingRewrite::Resume(const CheckJournal& journal) {
  journal_ = journal;
  begun_ = true;
  return Open();
}

PendingRewrite::Start PendingRewrite::Open() {
  std::vector<std::string> inputs = {dir_ + std::string(kCheckCopyFile)};
  if (journal_.copy_and_pending) inputs.push_back(dir_ + std::string(kPendingFile));
  input_ = std::make_unique<RecordInput>(files_, std::move(inputs));
  const std::string next = dir_ + std::string(kRewriteFile);
  File file = files_.Open(next, FileOps::Mode::kCreate);
  if (!file) {
    Fail(StepFailure("open", next, errno));
    Finish();  // a check begun here is put back as Begin found it
    return Start::kFailed;
  }
  output_ = RecordOutput(std::move(file));
  return Start::kReady;
}

bool PendingRewrite::Next(CurseRecord& record) {
  if (!input_ || failed_) return false;
  if (input_->Next(record)) return true;
  if (!input_->failure().empty()) Fail(input_->failure());
  return false;
}

void PendingRewrite::Keep(const CurseRecord& record) {
  if (failed_) return;
  if (!output_.Put(record)) Fail(output_.failure());
  ++kept_;
}

StoreMark PendingRewrite::Mark() {
  marked_ = true;
  return {journal_.token, input_->index()};
}

void PendingRewrite::Rollback() {
  // Nothing was stored against the token: the files go back as they were.
  const std::string copy = dir_ + std::string(kCheckCopyFile);
  files_.Unlink(dir_ + std::string(kRewriteFile));  // a part written is no state of the check
  if (!found_copy_ &&
      (!files_.Rename(copy, dir_ + std::string(kPendingFile)) || !files_.SyncDir(dir_)))
    return;
  if (files_.Unlink(dir_ + std::string(kCheckJournalFile))) files_.SyncDir(dir_);
}

bool PendingRewrite::Finish() {
  if (!begun_) return !failed_;
  begun_ = false;
  CurseRecord record;
  while (input_ && !failed_ && input_->Next(record)) Keep(record);
  if (input_ && !failed_ && !input_->failure().empty()) Fail(input_->failure());
  if (failed_) {
    if (fresh_ && !marked_) Rollback();
    return false;
  }
  if (!output_.Finish()) {
    Fail(output_.failure());
    return false;
  }
  // GRIMBO.NEW's name is on the disk before a journal that says it is whole.
  if (!files_.SyncDir(dir_)) {
    Fail(StepFailure("fsync", dir_, errno));
    return false;
  }
  journal_.ready = true;
  std::string why;
  if (!WriteJournal(files_, dir_ + std::string(kCheckJournalFile), CheckJournalText(journal_),
                    why) ||
      !FinishReady(files_, dir_, why)) {
    Fail(why);
    return false;
  }
  return true;
}

void PendingRewrite::Leave() {
  begun_ = false;
  failed_ = true;
}

bool PendingRewrite::FinishReady(FileOps& files, const std::string& dir, std::string& why) {
  const std::string next = dir + std::string(kRewriteFile);
  const std::string pending = dir + std::string(kPendingFile);
  const std::string copy = dir + std::string(kCheckCopyFile);
  const std::string journal = dir + std::string(kCheckJournalFile);
  // GRIMBO.NEW is gone only once it has become GRIMBO.CRS.
  if (FileOps::Exists(next) && !files.Rename(next, pending))
    return why = StepFailure("rename", next, errno), false;
  if (!files.Unlink(copy)) return why = StepFailure("unlink", copy, errno), false;
  // GRIMBO.TMP must be gone on the disk before the journal is: a GRIMBO.TMP
  // without a journal would be read as pending.
  if (!files.SyncDir(dir)) return why = StepFailure("fsync", dir, errno), false;
  if (!files.Unlink(journal)) return why = StepFailure("unlink", journal, errno), false;
  if (!files.SyncDir(dir)) return why = StepFailure("fsync", dir, errno), false;
  return true;
}

}  // namespace grimbo
