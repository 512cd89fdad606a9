// The slot is blanked in place with one pwrite of zero bytes, as a module
// clears it; the file is never shortened, so other nodes' slots stay put.
#include "net/node_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "common/activity_files.h"

namespace grimbo {

bool ClearNodeActivity(const std::string& dir, int node) {
  if (node < 1) return false;
  const std::filesystem::path base(dir);
  const std::string does = (base / ActivityRecordFile(node)).string();
  bool cleared = std::remove(does.c_str()) == 0;

  const std::string slots = (base / kNodeSlotsFile).string();
  const int fd = open(slots.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return cleared;
  const off_t at = static_cast<off_t>(node - 1) * static_cast<off_t>(kNodeSlotSize);
  std::array<char, kNodeSlotSize> slot{};
  const ssize_t n = pread(fd, slot.data(), slot.size(), at);
  if (n > 0 && std::any_of(slot.begin(), slot.begin() + n, [](char c) { return c != 0; })) {
    const std::array<char, kNodeSlotSize> blank{};
    if (pwrite(fd, blank.data(), static_cast<std::size_t>(n), at) == n) cleared = true;
  }
  close(fd);
  return cleared;
}

}  // namespace grimbo
