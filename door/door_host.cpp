// The board's KB allowance inside the 16-bit limits, and the minutes the
// modules moved.
#include "door/door_host.h"

#include <algorithm>
#include <limits>

namespace grimbo {
namespace {

// Moves the board's KB limit and count down by one shared shift, so that modules see a limit of at
// most 32767. The constructor fixes the shift for the whole call. Every store made here goes
// through WithBoardCount, which swaps the board's count in and then the modules' count back.
constexpr std::int32_t kLimitMax = std::numeric_limits<std::int16_t>::max();

}  // namespace

DoorHost::DoorHost(Terminal& terminal, UserBase& users, StoredUser user, const CallSetup& setup,
                   std::optional<KbAllowance> kb)
    : NodeHost(terminal, users, std::move(user), setup) {
  if (!kb) return;
  HostData& data = Data();
  // A limit of 999999 with 500 KB used gives a shift of 967232, a limit of 32767 and a count of
  // -966732, which still leaves 999499 KB.
  shift_ = std::max<std::int32_t>(0, kb->per_day - kLimitMax);
  data.user.kb_downloaded_today = kb->today - shift_;
  SecurityLimit limit{data.user.security_level, static_cast<std::int16_t>(kb->per_day - shift_),
                      kDefaultMinutesPerDay};
  for (const SecurityLimit& entry : data.limits)
    if (entry.security_level == limit.security_level) limit.minutes_per_day = entry.minutes_per_day;
  // The first entry of the caller's level is the one that counts.
  data.limits.insert(data.limits.begin(), limit);
}

void DoorHost::AdjustTime(int minutes) {
  adjusted_ += minutes;
  NodeHost::AdjustTime(minutes);
}

std::int32_t DoorHost::KbToday() {
  // Added in 64 bits, because the count plus the shift can pass the 32-bit range before the clamp.
  const std::int64_t today = std::int64_t{Data().user.kb_downloaded_today} + shift_;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      today, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void DoorHost::WithBoardCount(const std::function<void()>& store) {
  // The destructor runs on return and on a throw alike; a change that store makes to the counter
  // is dropped.
  struct PutBack {
    std::int32_t& kb;
    std::int32_t seen;
    ~PutBack() { kb = seen; }
  } put_back{Data().user.kb_downloaded_today, Data().user.kb_downloaded_today};
  put_back.kb = KbToday();
  store();
}

void DoorHost::UserLimitsChanged() {
  WithBoardCount([this] { NodeHost::UserLimitsChanged(); });
}

StoreResult DoorHost::CommitLimits(const StoreMark& mark) {
  StoreResult stored = StoreResult::kFailed;
  WithBoardCount([&] { stored = NodeHost::CommitLimits(mark); });
  return stored;
}

void DoorHost::StoreBoardLimits() {
  WithBoardCount([this] { StoreLimits(); });
}

}  // namespace grimbo
