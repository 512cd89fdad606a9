// NodeCallLock: the mark that a node holds a live call, so that grimbo who
// can tell a node slot of ZEPHOL.ON that a killed call left behind from one
// that a caller is in now.
//
// A call holds a shared flock on NODE.<node> in the system directory for as
// long as it lasts; the lock goes with the process, however it ends (SIGKILL
// included), so no clean-up is needed. who asks for the lock exclusively
// without waiting: if it gets it, no call is on the node.
#pragma once

#include <string>

#include "common/unique_fd.h"

namespace grimbo {

/// NODE.<node>: empty; only its lock means anything.
std::string NodeLockFile(int node);

class NodeCallLock {
 public:
  /// Takes the node's lock; a directory that takes no file leaves the call
  /// without one (who then calls it stale), and the call goes on.
  NodeCallLock(const std::string& dir, int node);
  ~NodeCallLock();
  NodeCallLock(const NodeCallLock&) = delete;
  NodeCallLock& operator=(const NodeCallLock&) = delete;

 private:
  UniqueFd fd_;
};

/// True while a live call holds the node's lock. Makes no file.
bool NodeHoldsCall(const std::string& dir, int node);

}  // namespace grimbo
