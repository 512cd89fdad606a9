// The board's activity files, as every program of the board reads them:
// ZEPHOL.ON holds one slot of 31 bytes a node (node 1 first), a text of at
// most 30 characters padded with zeros; USERDOES.<node> holds one record of
// 22 bytes, the text padded with zeros (22 characters leave no zero).
// ActivityPublisher writes them; the reader here is for the sysop's tools.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace grimbo {

inline constexpr std::string_view kNodeSlotsFile = "ZEPHOL.ON";
inline constexpr std::size_t kNodeSlotSize = 31;
inline constexpr std::size_t kNodeSlotText = kNodeSlotSize - 1;
inline constexpr std::size_t kActivityRecordSize = 22;
static_assert(kNodeSlotSize == 31 && kActivityRecordSize == 22,
              "the board's other programs read these sizes");

/// "USERDOES.<node>".
inline std::string ActivityRecordFile(int node) { return "USERDOES." + std::to_string(node); }

/// The slots of ZEPHOL.ON as read; the views it gives live as long as it does.
class NodeSlots {
 public:
  explicit NodeSlots(std::string bytes) : bytes_(std::move(bytes)) {}
  /// Nodes the file has a slot for, a cut-off last slot included.
  int Count() const {
    return static_cast<int>((bytes_.size() + kNodeSlotSize - 1) / kNodeSlotSize);
  }
  /// The 31 bytes of node's slot, or less for a cut-off one; empty beyond the file.
  std::string_view Slot(int node) const;
  /// The slot's text: its bytes up to the first zero.
  std::string_view Text(int node) const;

 private:
  std::string bytes_;
};

/// ZEPHOL.ON at path; a missing file has no slots.
NodeSlots ReadNodeSlots(const std::string& path);

/// The text of the USERDOES record at path (its first 22 bytes up to the
/// first zero); none when the file is missing.
std::optional<std::string> ReadActivityRecord(const std::string& path);

}  // namespace grimbo
