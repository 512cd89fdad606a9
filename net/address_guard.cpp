// Failure times are dropped once out of the window, an address's entry once
// it holds nothing, so the tables stay as small as the live callers.
#include "net/address_guard.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace grimbo {

// Keeps per-address counts that decide whether a caller may connect, guess a password or sign up.
// TakeGuess reserves a place before a guess is checked and GuessChecked gives it back, while
// Failed records a wrong one and starts the lock-out that LockedOut reports. The tables are keyed
// by the address text as given, so calls that belong together must pass the same text. Times
// within an entry run from oldest to newest, so expired ones are dropped from the front.
std::string AddressGroup(const std::string& address) {
  boost::system::error_code ec;
  const boost::asio::ip::address a = boost::asio::ip::make_address(address, ec);
  // Text that is no address is its own group.
  if (ec) return address;
  if (a.is_v4()) {
    auto bytes = a.to_v4().to_bytes();
    bytes[3] = 0;
    return boost::asio::ip::address_v4(bytes).to_string() + "/24";
  }
  auto bytes = a.to_v6().to_bytes();
  // The first 8 of the 16 bytes stay, so all hosts of one /64 network share a group.
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

bool AddressGuard::LockedOut(const std::string& address, Clock::time_point now) {
  const auto found = failures_.find(address);
  if (found == failures_.end()) return false;
  Failures& f = found->second;
  while (!f.times.empty() && now - f.times.front() >= kFailureWindow) f.times.pop_front();
  // Comes before the erase, so a lock outlives the failures that led to it.
  if (now < f.locked_until) return true;
  if (f.times.empty()) failures_.erase(found);
  return false;
}

bool AddressGuard::Full(const std::string& address) const {
  const auto found = calls_.find(address);
  // An address without an entry is never full.
  return found != calls_.end() && found->second >= max_calls_;
}

void AddressGuard::CallEnded(const std::string& address) {
  const auto found = calls_.find(address);
  if (found == calls_.end()) return;
  if (--found->second <= 0) calls_.erase(found);
}

// Only asks and records nothing. With per_hour 3, two recent sign-ups allow another and three
// don't; 0 refuses everyone.
bool AddressGuard::MaySignUp(const std::string& address, Clock::time_point now, int per_hour) {
  const auto found = sign_ups_.find(address);
  if (found == sign_ups_.end()) return per_hour > 0;
  auto& times = found->second;
  while (!times.empty() && now - times.front() >= std::chrono::hours(1)) times.pop_front();
  // Taken before the erase, which destroys times.
  const int recent = static_cast<int>(times.size());
  if (recent == 0) sign_ups_.erase(found);
  return recent < per_hour;
}

// True only for the failure that starts a lock. Failures during a lock are recorded but don't
// extend it.
bool AddressGuard::Failed(const std::string& address, Clock::time_point now) {
  Failures& f = failures_[address];
  while (!f.times.empty() && now - f.times.front() >= kFailureWindow) f.times.pop_front();
  f.times.push_back(now);
  if (static_cast<int>(f.times.size()) < kMaxFailures || now < f.locked_until) return false;
  f.locked_until = now + kLockOut;
  return true;
}

void AddressGuard::Restore(const std::string& address, Clock::time_point until) {
  Failures& f = failures_[address];
  // The later end wins, so restoring never shortens a lock.
  f.locked_until = std::max(f.locked_until, until);
}

bool AddressGuard::TakeGuess(const std::string& address, Clock::time_point now) {
  // Also drops expired failures, so the count below is current.
  if (LockedOut(address, now)) return false;
  const auto found = failures_.find(address);
  const int recent = found == failures_.end() ? 0 : static_cast<int>(found->second.times.size());
  int& guessing = guessing_[address];
  // Guesses under way count as failures: were the limit 5, three failures and two open guesses
  // would refuse another.
  if (recent + guessing >= kMaxFailures) {
    // The lookup above created the entry, so an unused one is removed.
    if (guessing == 0) guessing_.erase(address);
    return false;
  }
  ++guessing;
  return true;
}

// Needed once for each TakeGuess that returned true, or the place stays taken.
void AddressGuard::GuessChecked(const std::string& address) {
  const auto found = guessing_.find(address);
  if (found != guessing_.end() && --found->second <= 0) guessing_.erase(found);
}

}  // namespace grimbo
