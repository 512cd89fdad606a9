// The batches of RecordWalk: a search of every user reads each record in
// turn, so the cost of a record is one step of a kept statement and a copy
// into strings that keep their room from batch to batch.
#include "board/record_walk.h"

#include <time.h>

#include "board/user_base.h"

namespace grimbo {
namespace {

// The freshness of a batch needs no finer clock than a tick, and a search
// asks it once a record.
std::chrono::steady_clock::time_point CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                               std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

RecordWalk::RecordWalk(sqlite3* db, const std::string& path)
    : after_id_(db, path, user_sql::kRecordsAfterId),
      from_position_(db, path, user_sql::kRecordsFromPosition) {}

bool RecordWalk::Read(std::int32_t n, UserRecord& record) {
  if (n < 0) return false;
  const auto now = CoarseNow();
  const bool walking = filled_ > 0 && n == next_ && now - filled_at_ < kFresh;
  if (!walking || n - start_ >= static_cast<std::int32_t>(filled_)) {
    Fill(walking ? after_id_ : from_position_, walking ? last_id_ : std::int64_t{n});
    start_ = n;
    filled_at_ = now;
  }
  const std::size_t at = static_cast<std::size_t>(n - start_);
  if (at >= filled_) {
    filled_ = 0;
    return false;
  }
  next_ = n + 1;
  record = records_[at];
  return true;
}

void RecordWalk::Fill(SqlStatement& st, std::int64_t from) {
  filled_ = 0;  // a failure halfway leaves no batch
  st.Reset();
  st.Bind(1, from).Bind(2, kBatch);
  std::size_t count = 0;
  std::int64_t last = 0;
  while (st.Step()) {
    if (count == records_.size()) records_.emplace_back();
    last = st.Int(0);
    ReadRecordColumns(st, records_[count++]);
  }
  st.Reset();  // ends the read transaction now, not at the next batch
  filled_ = count;
  last_id_ = last;
}

}  // namespace grimbo
