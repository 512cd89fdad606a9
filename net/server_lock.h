// ServerLock: one grimbo serve on a system directory. A second server there
// would hand its callers the first one's nodes and rewrite its CALLERS.ON,
// so the server holds an exclusive lock on SERVE.LCK for as long as it runs
// (the kernel drops it with the process, SIGKILL included), and a server
// that cannot take it is refused. The file holds the holder's process id,
// for the refusal's line.
#pragma once

#include <sys/types.h>

#include <string>

namespace grimbo {

inline constexpr const char* kServerLockFile = "SERVE.LCK";

class ServerLock {
 public:
  /// Takes the lock without waiting; held() says whether it is ours.
  explicit ServerLock(const std::string& dir);
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

  bool held() const { return fd_ >= 0; }
  /// The running server's process id when the lock is another's, 0 if unknown.
  pid_t holder() const { return holder_; }

 private:
  int fd_ = -1;
  pid_t holder_ = 0;
};

}  // namespace grimbo
