// fcntl(2) open file description locks on NODE.<node>: a write lock on the
// whole file for the call, a test of it for who.
#include "node/node_call_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace grimbo {
namespace {

std::string PathOf(const std::string& dir, int node) { return dir + "/" + NodeLockFile(node); }

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // l_start 0, l_len 0: the whole file, however long
}

}  // namespace

std::string NodeLockFile(int node) { return "NODE." + std::to_string(node); }

std::string NodeInUseText(int node) {
  return "node " + std::to_string(node) + " is in use by another call";
}

NodeCallLock::NodeCallLock(const std::string& dir, int node) {
  if (dir.empty()) return;
  UniqueFd fd(open(PathOf(dir, node).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return;
  struct flock lock = WholeFile(F_WRLCK);
  if (fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) {
    fd_ = std::move(fd);
    return;
  }
  in_use_ = errno == EAGAIN || errno == EACCES;
}

int TakeLowestFreeNode(const std::string& dir, int nodes, std::unique_ptr<NodeCallLock>& lock) {
  for (int node = 1; node <= nodes; ++node) {
    auto taken = std::make_unique<NodeCallLock>(dir, node);
    if (taken->in_use()) continue;
    lock = std::move(taken);
    return node;
  }
  return 0;
}

bool NodeHoldsCall(const std::string& dir, int node) {
  const UniqueFd fd(open(PathOf(dir, node).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return false;  // no call was ever on the node
  struct flock lock = WholeFile(F_WRLCK);
  return fcntl(fd.get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace grimbo
