// USERS.DB's lock-outs behind the server's AddressGuard, in whole seconds
// of the wall clock, which a restart keeps and the steady clock does not.
#include "net/kept_lockouts.h"

#include <utility>

namespace grimbo {
namespace {

std::int64_t Seconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace

KeptLockouts::KeptLockouts(const std::string& dir, Log log) : log_(std::move(log)) {
  try {
    users_ = std::make_unique<UserBase>(dir, false);
    users_->SetBusyTimeout(kBusyMilliseconds);
  } catch (const UserBaseError& e) {
    Failed(e.what());
  }
}

void KeptLockouts::Failed(const std::string& why) {
  if (std::exchange(said_, true) || !log_) return;
  log_("Host : lock-outs are kept in memory only, a restart ends them: " + why);
}

std::vector<LockoutEntry> KeptLockouts::Live(std::chrono::system_clock::time_point now) {
  if (!users_) return {};
  try {
    return users_->LiveLockouts(Seconds(now));
  } catch (const UserBaseError& e) {
    Failed(e.what());
    return {};
  }
}

void KeptLockouts::Store(const std::string& subject, bool by_name,
                         std::chrono::system_clock::time_point until,
                         std::chrono::system_clock::time_point now) {
  if (!users_) return;
  try {
    // A second rounded up: a kept lock-out never ends before the one in memory.
    users_->StoreLockout({subject, by_name, Seconds(until) + 1}, Seconds(now));
  } catch (const UserBaseError& e) {
    Failed(e.what());
  }
}

}  // namespace grimbo
