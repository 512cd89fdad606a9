#include "check/pending_rewrite.h"

#include <cerrno>
#include <cstdio>

#include "common/file_handle.h"

namespace grimbo {
namespace {

bool Exists(const std::string& path) { return static_cast<bool>(FileHandle(path, "rb")); }

void ReadAll(const std::string& path, std::vector<CurseRecord>& out) {
  CurseRecordReader reader(path);
  CurseRecord record;
  while (reader.Next(record)) out.push_back(record);  // a short piece at the end is dropped
}

}  // namespace

PendingRewrite::Start PendingRewrite::Begin() {
  bool renamed = false;
  if (Exists(paths_.copy)) {
    recovered_ = true;
    ReadAll(paths_.copy, records_);
    if (Exists(paths_.pending)) {
      ReadAll(paths_.pending, records_);
      pending_merged_ = true;
    }
  } else {
    if (std::rename(paths_.pending.c_str(), paths_.copy.c_str()) != 0)
      return errno == ENOENT ? Start::kNothing : Start::kCannotWrite;
    renamed = true;
    ReadAll(paths_.copy, records_);
  }
  // The rewrite must be possible before anything is applied.
  if (!WriteFile(paths_.next, {})) {
    if (renamed) std::rename(paths_.copy.c_str(), paths_.pending.c_str());
    records_.clear();
    return Start::kCannotWrite;
  }
  std::remove(paths_.next.c_str());
  active_ = true;
  return Start::kReady;
}

bool PendingRewrite::Next(CurseRecord& record) {
  if (!active_ || next_ >= records_.size()) return false;
  record = records_[next_++];
  return true;
}

void PendingRewrite::KeepCurrent() { kept_.push_back(records_[next_ - 1]); }

bool PendingRewrite::PrepareApply() {
  // The current record is neither kept nor among those after it.
  return WriteFile(paths_.next, StillPending());
}

void PendingRewrite::CommitApplied() { RenameNextToCopy(); }

std::vector<CurseRecord> PendingRewrite::StillPending() const {
  std::vector<CurseRecord> pending = kept_;
  pending.insert(pending.end(), records_.begin() + static_cast<std::ptrdiff_t>(next_), records_.end());
  return pending;
}

bool PendingRewrite::WriteFile(const std::string& path, const std::vector<CurseRecord>& records) const {
  FileHandle file(path, "wb");
  if (!file) return false;
  const bool written =
      records.empty() || std::fwrite(records.data(), sizeof(CurseRecord), records.size(), file.get()) == records.size();
  return file.Close() && written;
}

bool PendingRewrite::ReplaceCopy() {
  return WriteFile(paths_.next, StillPending()) && RenameNextToCopy();
}

bool PendingRewrite::RenameNextToCopy() {
  if (std::rename(paths_.next.c_str(), paths_.copy.c_str()) != 0) return false;
  if (pending_merged_) {
    // Its records are in GRIMBO.TMP now.
    std::remove(paths_.pending.c_str());
    pending_merged_ = false;
  }
  return true;
}

void PendingRewrite::Finish() {
  if (!active_) return;
  active_ = false;
  // GRIMBO.TMP first holds exactly what stays pending, then becomes
  // GRIMBO.CRS in one rename: at no moment is a record in both or in neither.
  if (!ReplaceCopy()) return;  // GRIMBO.TMP keeps every record for the next logon
  std::rename(paths_.copy.c_str(), paths_.pending.c_str());
}

}  // namespace grimbo
