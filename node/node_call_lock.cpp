// flock(2) on NODE.<node>: shared for the calls, exclusive and at once for
// the look of who, which lets go again straight away.
#include "node/node_call_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace grimbo {

std::string NodeLockFile(int node) { return "NODE." + std::to_string(node); }

NodeCallLock::NodeCallLock(const std::string& dir, int node) {
  if (dir.empty()) return;
  fd_.Reset(open((dir + "/" + NodeLockFile(node)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  // Waits only while who holds the lock for its look.
  if (fd_ && flock(fd_.get(), LOCK_SH) != 0) fd_.Reset();
}

NodeCallLock::~NodeCallLock() = default;

bool NodeHoldsCall(const std::string& dir, int node) {
  UniqueFd fd(open((dir + "/" + NodeLockFile(node)).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;  // no call was ever on the node
  // Closing it lets the lock go, if it was ours.
  return flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

}  // namespace grimbo
