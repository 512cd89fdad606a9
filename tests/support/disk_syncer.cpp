// The syncing child and its end.
#include "tests/support/disk_syncer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <vector>

namespace grimbo::testing {

// The constructor returns only in the parent. The child stays inside it, appending and syncing in
// a loop until the destructor kills it by the pid kept here.
DiskSyncer::DiskSyncer(const std::string& dir) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("DiskSyncer: fork failed");
  if (pid_ != 0) return;
  const int fd = ::open((dir + "/SYNC.DAT").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // _exit skips the exit handlers and stdio buffers that fork copied from the test process.
  if (fd < 0) _exit(1);
  std::vector<char> block(64 * 1024, 'x');
  for (;;) {
    if (::write(fd, block.data(), block.size()) < 0) _exit(1);
    ::fdatasync(fd);
  }
}

DiskSyncer::~DiskSyncer() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace grimbo::testing
