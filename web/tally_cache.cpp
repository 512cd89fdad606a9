// The cache reads the new tail in large blocks with pread, and feeds each
// block to the three tallies.
#include "web/tally_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <vector>

#include "common/curse_record.h"

namespace grimbo::web {
namespace {

constexpr std::size_t kBlockRecords = 4096;
constexpr StatKey kKeys[] = {StatKey::kVictim, StatKey::kCurser, StatKey::kPart};

/// A file descriptor closed on the way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void TallyCache::Reset() {
  if (records_ != 0) ++generation_;
  tallies_ = {};
  records_ = 0;
}

void TallyCache::Refresh() {
  const Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    Reset();  // no history: every list is empty
    return;
  }
  const auto whole = static_cast<std::int64_t>(st.st_size) / std::int64_t{sizeof(CurseRecord)};
  if (st.st_dev != device_ || st.st_ino != inode_ || whole < records_) Reset();
  device_ = st.st_dev;
  inode_ = st.st_ino;

  std::vector<CurseRecord> block(kBlockRecords);
  while (records_ < whole) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(whole - records_, static_cast<std::int64_t>(kBlockRecords)));
    const ssize_t got = ::pread(fd.get(), block.data(), want * sizeof(CurseRecord),
                                static_cast<off_t>(records_ * std::int64_t{sizeof(CurseRecord)}));
    if (got <= 0) break;
    const std::size_t n = static_cast<std::size_t>(got) / sizeof(CurseRecord);
    if (n == 0) break;
    const std::span<const CurseRecord> records(block.data(), n);
    for (std::size_t k = 0; k < std::size(kKeys); ++k) CountRecords(tallies_[k], records, kKeys[k]);
    records_ += static_cast<std::int64_t>(n);
    ++generation_;
  }
}

}  // namespace grimbo::web
