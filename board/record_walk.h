// RecordWalk: the user records by position in record order, for a search
// that reads them one after another. One prepared statement, kept for the
// connection's life, brings the next kBatch records found by key after the
// last id (never by counting the rows before them), with only the columns a
// record holds. Each batch is one short read transaction, so a walk that
// pauses for the caller holds no snapshot open; a batch serves only the walk
// in progress, and only while it is fresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "board/sql_statement.h"
#include "host/host_services.h"

struct sqlite3;

namespace grimbo {

class RecordWalk {
 public:
  RecordWalk(sqlite3* db, const std::string& path);

  /// The user at position n (from 0) into record; false (record untouched)
  /// when there is none. Throws UserBaseError.
  bool Read(std::int32_t n, UserRecord& record);
  /// Drops the batch: this connection moved the positions after a record.
  void Forget() { filled_ = 0; }

  /// Records per batch: a search of 100,000 users takes 25 statements.
  static constexpr std::int64_t kBatch = 4096;
  /// How long a batch stands for the file once the walk stops asking.
  static constexpr std::chrono::milliseconds kFresh{100};

 private:
  /// Runs st (after_id_ or from_position_) from from, into the batch.
  void Fill(SqlStatement& st, std::int64_t from);

  SqlStatement after_id_;            ///< the next records after an id
  SqlStatement from_position_;       ///< a walk's start at a position
  std::vector<UserRecord> records_;  ///< filled_ of them hold the batch; the rest keep their room
  std::size_t filled_ = 0;
  std::int64_t last_id_ = 0;  ///< id of the batch's last record
  std::int32_t start_ = 0;    ///< position of records_[0]
  std::int32_t next_ = 0;     ///< the position a walk asks for next
  std::chrono::steady_clock::time_point filled_at_;
};

}  // namespace grimbo
