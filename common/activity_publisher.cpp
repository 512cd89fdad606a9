// ActivityPublisher: this node's slot of ZEPHOL.ON and its USERDOES.<node>.
//
// A text that already stands in the file is not written again: the menu
// publishes at every cursor key, and a write (a truncation for USERDOES)
// per key would queue behind any other node's sync of the same disk. The
// file is read, not remembered, since another module of the node (GR_STATS
// run from the menu) clears the slot and removes the record in between.
//
// ZEPHOL.ON is shared by every node and read by other programs of the board,
// so it must never appear half made: it is built under a name of this node's
// own and linked into place, which fails when another node was first. A slot
// another node has written is thus never emptied by a late creation.
#include "common/activity_publisher.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/activity_files.h"
#include "common/data_paths.h"
#include "common/file_handle.h"

namespace grimbo {
namespace {

constexpr int kAttempts = 10;

/// Writes count zero slots to a fresh file at path; false when it cannot.
bool WriteZeroSlots(const std::string& path, const char* mode, int count) {
  FileHandle file(path, mode);
  if (!file) return false;
  const std::vector<char> zeros(kNodeSlotSize * static_cast<std::size_t>(count > 0 ? count : 0),
                                '\0');
  const bool written = std::fwrite(zeros.data(), 1, zeros.size(), file.get()) == zeros.size();
  return file.Close() && written;
}

/// Makes ZEPHOL.ON with one zero slot per node unless it exists; false when
/// it cannot. Another node creating it at the same moment is no failure: its
/// file stands.
bool EnsureSlotsFile(const std::string& path, int node, int node_count) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return true;
  const std::string own = path + "." + std::to_string(node) + ".new";
  if (!WriteZeroSlots(own, "wb", node_count)) {
    std::filesystem::remove(own, ec);
    return false;
  }
  std::filesystem::create_hard_link(own, path, ec);
  const bool linked = !ec || ec == std::errc::file_exists;
  std::filesystem::remove(own, ec);
  if (linked) return true;
  // No hard links on this file system: the exclusive create is the next best.
  return WriteZeroSlots(path, "wbx", node_count) || std::filesystem::exists(path, ec);
}

/// Whether the file at path holds exactly bytes at offset; with whole, and
/// nothing after them. Unbuffered, so the check costs an open, a seek, a
/// read and a close.
bool Holds(const std::string& path, long offset, std::string_view bytes, bool whole) {
  FileHandle file(path, "rb");
  if (!file) return false;
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  if (offset != 0 && std::fseek(file.get(), offset, SEEK_SET) != 0) return false;
  char found[kNodeSlotSize + kActivityRecordSize + 1];
  const std::size_t want = bytes.size() + (whole ? 1 : 0);
  if (want > sizeof found) return false;
  const std::size_t got = std::fread(found, 1, want, file.get());
  return got == bytes.size() && std::string_view(found, got) == bytes;
}

}  // namespace

bool ActivityPublisher::SetNodeSlot(std::string_view text) {
  const HostData& data = host_.Data();
  if (data.node < 1) return false;  // no slot has an offset below node 1
  const std::string path = DataPath(host_, kNodeSlotsFile);

  std::array<char, kNodeSlotSize> slot{};
  text.copy(slot.data(), kNodeSlotText);
  const long offset = static_cast<long>(data.node - 1) * static_cast<long>(kNodeSlotSize);
  if (Holds(path, offset, std::string_view(slot.data(), slot.size()), false)) return true;

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!EnsureSlotsFile(path, data.node, data.node_count)) return false;
    FileHandle file(path, "r+b");
    if (!file) continue;
    if (std::fseek(file.get(), offset, SEEK_SET) != 0) continue;
    const bool written = std::fwrite(slot.data(), 1, slot.size(), file.get()) == slot.size();
    // The bytes reach the file at the close; a failed close is a failed write.
    if (file.Close() && written) return true;
  }
  return false;
}

int ActivityPublisher::WriteUserDoes(const char* format, ...) {
  user_does_path_ = DataPath(host_, ActivityRecordFile(host_.Data().node));

  char text[kActivityRecordSize + 1] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::array<char, kActivityRecordSize> record{};
  std::string_view(text).copy(record.data(), kActivityRecordSize);
  if (Holds(user_does_path_, 0, std::string_view(record.data(), record.size()), true)) return 0;

  FileHandle file(user_does_path_, "wb");
  if (!file) {
    user_does_path_.clear();
    return -1;
  }
  const bool written = std::fwrite(record.data(), 1, record.size(), file.get()) == record.size();
  if (!file.Close() || !written) {
    user_does_path_.clear();
    return -1;
  }
  return 0;
}

int ActivityPublisher::RemoveUserDoes() {
  if (user_does_path_.empty()) return 0;
  return std::remove(user_does_path_.c_str()) == 0 ? 0 : -1;
}

}  // namespace grimbo
