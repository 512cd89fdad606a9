// Buffered whole-record input over several files, and buffered output.
#include "common/record_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace grimbo {

// Returns true once the buffer starts with at least one whole record. Next and NextBlock call it
// only when less than a record is left unread, so the memmove shifts at most 52 bytes. False with
// an empty failure_ means the files are at their end.
bool RecordInput::Fill() {
  // Keep the piece of a record that a short read left, then read on.
  char* const bytes = reinterpret_cast<char*>(buffer_.data());
  std::memmove(bytes, bytes + used_, have_ - used_);
  have_ -= used_;
  used_ = 0;
  for (;;) {
    if (!file_) {
      if (next_path_ >= paths_.size()) return false;
      const std::string& path = paths_[next_path_++];
      file_ = files_.Open(path, FileOps::Mode::kRead);
      if (!file_) {
        if (errno == ENOENT) continue;  // a missing file holds no records
        failure_ = StepFailure("open", path, errno);
        return false;
      }
      // next_path_ has already moved on, so 1 means the first file; a skip of 2 seeks to byte 106.
      // If that file is missing, the skip is not carried over to the second.
      if (next_path_ == 1 && skip_ > 0 && !file_.Seek(skip_ * std::int64_t{sizeof(CurseRecord)})) {
        failure_ = StepFailure("seek", path, errno);
        return false;
      }
      ++opened_;
    }
    // Fill runs only while a record is still to take: want is never 0.
    std::size_t want = buffer_.size() * sizeof(CurseRecord) - have_;
    // The bytes kept in have_ belong to records not yet given, so they are subtracted: with take_
    // 10, index_ 8 and 20 bytes kept, 2 * 53 - 20 = 86 are asked for.
    if (take_ != kEveryRecord)
      want = static_cast<std::size_t>(std::min<std::int64_t>(
          static_cast<std::int64_t>(want),
          (take_ - index_) * std::int64_t{sizeof(CurseRecord)} - static_cast<std::int64_t>(have_)));
    const long n = file_.Read(bytes + have_, want);
    if (n < 0) {
      failure_ = StepFailure("read", paths_[next_path_ - 1], errno);
      return false;
    }
    if (n == 0) {
      if (have_ != 0) torn_ = true;  // the piece at the end is no record
      // Dropping the piece keeps it from being joined to the next file's first bytes, which would
      // misalign every record after it.
      have_ = 0;
      file_ = File();
      continue;
    }
    have_ += static_cast<std::size_t>(n);
    if (have_ >= sizeof(CurseRecord)) return true;
  }
}

bool RecordInput::Next(CurseRecord& record) {
  if (index_ >= take_) return false;
  if (have_ - used_ < sizeof record && !Fill()) return false;
  record = buffer_[used_ / sizeof record];
  used_ += sizeof record;
  ++index_;
  return true;
}

std::span<const CurseRecord> RecordInput::NextBlock() {
  if (index_ >= take_) return {};
  if (have_ - used_ < sizeof(CurseRecord) && !Fill()) return {};
  // Rounds down to whole records: of 120 bytes, 2 records go out and 14 bytes wait for the next
  // Fill.
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>((have_ - used_) / sizeof(CurseRecord)), take_ - index_));
  const std::span<const CurseRecord> block(buffer_.data() + used_ / sizeof(CurseRecord), n);
  used_ += n * sizeof(CurseRecord);
  index_ += static_cast<std::int64_t>(n);
  return block;
}

bool RecordOutput::Flush() {
  if (have_ == 0) return true;
  if (!file_.Write(buffer_.data(), have_)) {
    failure_ = StepFailure("write", "GRIMBO.NEW", errno);
    return false;
  }
  have_ = 0;
  return true;
}

bool RecordOutput::Put(const CurseRecord& record) {
  // The buffer's size is a multiple of the record's, so a full buffer is written out by the Put
  // that follows it.
  if (have_ + sizeof record > buffer_.size() && !Flush()) return false;
  std::memcpy(buffer_.data() + have_, &record, sizeof record);
  have_ += sizeof record;
  return true;
}

bool RecordOutput::Finish() {
  if (!Flush()) return false;
  if (!file_.Sync()) {
    failure_ = StepFailure("fsync", "GRIMBO.NEW", errno);
    return false;
  }
  if (!file_.Close()) {
    failure_ = StepFailure("close", "GRIMBO.NEW", errno);
    return false;
  }
  return true;
}

}  // namespace grimbo
