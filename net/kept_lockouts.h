// KeptLockouts: the lock-outs of grimbo serve as USERS.DB keeps them, so a
// guesser who is locked out gets no tries back when the server restarts.
// The server reads the live ones once as it starts and stores each new one
// as it begins (one short transaction; a refused connection stores
// nothing). The table is capped in USERS.DB itself. A base that cannot be
// written leaves the lock-outs to the server's memory, as before, said once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/user_base.h"

namespace grimbo {

class KeptLockouts {
 public:
  using Log = std::function<void(std::string_view)>;
  /// How long a store waits for a node's write lock: the server's one
  /// thread must not hang on it.
  static constexpr int kBusyMilliseconds = 500;

  KeptLockouts(const std::string& dir, Log log);

  /// The live lock-outs, the ended ones dropped; none when USERS.DB
  /// cannot be read.
  std::vector<LockoutEntry> Live(std::chrono::system_clock::time_point now);
  /// Keeps the lock-out of subject until until.
  void Store(const std::string& subject, bool by_name, std::chrono::system_clock::time_point until,
             std::chrono::system_clock::time_point now);

 private:
  /// Said once, the first time USERS.DB fails a lock-out.
  void Failed(const std::string& why);

  std::unique_ptr<UserBase> users_;
  Log log_;
  bool said_ = false;
};

}  // namespace grimbo
