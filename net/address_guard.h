// AddressGuard: what grimbo serve knows of each caller's address: how many of
// its calls are on (at most MaxCallsPerAddress at once), and its failed
// logons. An address with kMaxFailures failed logons within kFailureWindow is
// refused for kLockOut from the last of them, so a guesser gets a handful of
// tries an hour however many connections it opens.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>

namespace grimbo {

/// The group an address belongs to for the share of logon slots: its /24
/// (IPv4) or /64 (IPv6), the block one network or one host's addresses
/// come from; the address itself when it is neither.
std::string AddressGroup(const std::string& address);

class AddressGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::minutes kFailureWindow{10};
  static constexpr std::chrono::minutes kLockOut{10};

  explicit AddressGuard(int max_calls) : max_calls_(max_calls) {}

  /// A new most of calls at once from one address (BOARD.INI reloaded);
  /// calls already on stay.
  void SetMaxCalls(int max_calls) { max_calls_ = max_calls; }
  /// True when the address is locked out at now.
  bool LockedOut(const std::string& address, Clock::time_point now);
  /// True when the address has its most calls on.
  bool Full(const std::string& address) const;
  void CallStarted(const std::string& address) { ++calls_[address]; }
  void CallEnded(const std::string& address);
  /// True when the address may sign up another user now: fewer than
  /// per_hour in the hour before now.
  bool MaySignUp(const std::string& address, Clock::time_point now, int per_hour);
  void SignedUp(const std::string& address, Clock::time_point now) {
    sign_ups_[address].push_back(now);
  }
  /// Counts a failed logon; true when this one locks the address out.
  bool Failed(const std::string& address, Clock::time_point now);
  /// A lock-out that still holds from before the server's restart.
  void Restore(const std::string& address, Clock::time_point until);
  /// Takes a guess for a password check about to be made: false when the
  /// address is locked out, or its recent failures and the guesses being
  /// checked by its other calls reach kMaxFailures. So parallel calls share
  /// the one count instead of each checking its guess first.
  bool TakeGuess(const std::string& address, Clock::time_point now);
  /// A guess taken is checked (a wrong one then counts through Failed).
  void GuessChecked(const std::string& address);

 private:
  struct Failures {
    std::deque<Clock::time_point> times;  ///< within the window, oldest first
    Clock::time_point locked_until{};
  };
  int max_calls_;
  std::map<std::string, int> calls_;
  std::map<std::string, Failures> failures_;
  std::map<std::string, std::deque<Clock::time_point>> sign_ups_;  ///< within the hour
  std::map<std::string, int> guessing_;  ///< guesses being checked, per address
};

}  // namespace grimbo
