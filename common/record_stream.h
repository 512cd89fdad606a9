// Whole curse records streamed through a buffer, 256 KB unless a reader asks
// for less, so a record file of any size is read and written in constant
// memory, at the disk's speed.
//
// RecordInput is the one reader of the 53-byte records: GR_CHECK's pending
// files, the statistics of GR_STATS and grimbo stats, and the web's kept
// tally. It reads one file after another as one row of records and numbers
// them from 0; a piece shorter than a record at the end of a file is not a
// record and is skipped. Records come one at a time or a whole block at
// once, and a reader may stop after a number of them, so a few readers can
// share out one file. RecordOutput collects records into whole buffers
// before each write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "common/file_ops.h"

namespace grimbo {

inline constexpr std::size_t kRecordsPerBuffer = 4 * 1236;  ///< 262,032 bytes
inline constexpr std::size_t kRecordBuffer = kRecordsPerBuffer * sizeof(CurseRecord);
inline constexpr std::int64_t kEveryRecord = std::numeric_limits<std::int64_t>::max();

class RecordInput {
 public:
  /// The records of paths in turn; the first `skip` records of the first
  /// file are passed over unread (a reader that has seen them already), and
  /// the input ends after `take` records (nothing behind them is read). A
  /// read fills at most `buffered` records.
  RecordInput(FileOps& files, std::vector<std::string> paths, std::int64_t skip = 0,
              std::int64_t take = kEveryRecord, std::size_t buffered = kRecordsPerBuffer)
      : files_(files),
        paths_(std::move(paths)),
        skip_(skip),
        take_(take),
        buffer_(std::max<std::size_t>(buffered, 1)) {}

  /// The next record; false at the end or on a failure (then failure() says
  /// which step, and errno is set).
  bool Next(CurseRecord& record);
  /// The whole records read and not yet given, at most a buffer of them;
  /// empty at the end or on a failure. They stay valid until the next call.
  std::span<const CurseRecord> NextBlock();
  /// Number of the record last given, from 0 over all the files.
  std::int64_t index() const { return index_ - 1; }
  const std::string& failure() const { return failure_; }
  /// Whether a file ended in a piece that is not a whole record.
  bool torn() const { return torn_; }
  /// How many of the files opened (a missing file holds no records).
  int opened() const { return opened_; }

 private:
  bool Fill();

  FileOps& files_;
  std::vector<std::string> paths_;
  std::int64_t skip_ = 0;
  std::int64_t take_ = kEveryRecord;
  std::size_t next_path_ = 0;
  File file_;
  /// Records as the file's bytes: read() fills their representation.
  std::vector<CurseRecord> buffer_;
  std::size_t have_ = 0;  ///< bytes in buffer_
  std::size_t used_ = 0;  ///< bytes of buffer_ handed out, always whole records
  std::int64_t index_ = 0;
  std::string failure_;
  bool torn_ = false;
  int opened_ = 0;
};

class RecordOutput {
 public:
  RecordOutput() = default;
  explicit RecordOutput(File file) : file_(std::move(file)) {}

  bool Put(const CurseRecord& record);
  /// Writes what is buffered, syncs and closes; false on the first failure.
  bool Finish();
  const std::string& failure() const { return failure_; }

 private:
  bool Flush();

  File file_;
  std::vector<char> buffer_ = std::vector<char>(kRecordBuffer);
  std::size_t have_ = 0;
  std::string failure_;
};

}  // namespace grimbo
