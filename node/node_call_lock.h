// NodeCallLock: a node is one call's. Every call, whatever started it (grimbo
// serve, play, run, door), holds an exclusive lock on NODE.<node> in the
// system directory for as long as it lasts, taken before it publishes
// anything; a second call on the same node is refused. The lock goes with
// the process, however it ends (SIGKILL included), so no clean-up is needed,
// and grimbo who tells a node slot of ZEPHOL.ON that a killed call left
// behind from one a caller is in now by asking whether the lock is held.
//
// The locks are open file description locks (fcntl F_OFD_SETLK): who can
// test one without taking it (F_OFD_GETLK), so its look never makes a call
// that starts at that moment find its node taken; and the server can take a
// node's lock and hand the descriptor to the call's process, which keeps it
// when the server is gone.
#pragma once

#include <memory>
#include <string>

#include "common/unique_fd.h"

namespace grimbo {

/// NODE.<node>: empty; only its lock means anything.
std::string NodeLockFile(int node);

class NodeCallLock {
 public:
  /// Tries to take the node's lock, without waiting: held() when it is ours,
  /// in_use() when a live call has it. A directory that takes no file gives
  /// neither: the call goes on without a lock (who then calls it stale).
  NodeCallLock(const std::string& dir, int node);
  /// Takes over fd, an open NODE.<node> whose lock is already taken.
  explicit NodeCallLock(int fd) : fd_(fd) {}
  NodeCallLock(const NodeCallLock&) = delete;
  NodeCallLock& operator=(const NodeCallLock&) = delete;

  bool held() const { return static_cast<bool>(fd_); }
  bool in_use() const { return in_use_; }
  /// The locked descriptor, to hand to the call's process.
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  bool in_use_ = false;
};

/// The lowest of nodes 1 to nodes that no live call holds, with its lock
/// taken into lock; 0 when every one is in use.
int TakeLowestFreeNode(const std::string& dir, int nodes, std::unique_ptr<NodeCallLock>& lock);

/// True while a live call holds the node's lock. Makes no file, takes no lock.
bool NodeHoldsCall(const std::string& dir, int node);

/// The one line for a node that another call holds.
std::string NodeInUseText(int node);

}  // namespace grimbo
