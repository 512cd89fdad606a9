// Reading the activity files whole: both are small, and a reader never locks
// them, so it sees each as the last complete write left it.
#include "common/activity_files.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace grimbo {
namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;  // the buffer whole, not a byte at a time
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

std::string_view UpToZero(std::string_view field) { return field.substr(0, field.find('\0')); }

}  // namespace

std::string_view NodeSlots::Slot(int node) const {
  if (node < 1) return {};
  const std::size_t at = static_cast<std::size_t>(node - 1) * kNodeSlotSize;
  if (at >= bytes_.size()) return {};
  return std::string_view(bytes_).substr(at, kNodeSlotSize);
}

std::string_view NodeSlots::Text(int node) const { return UpToZero(Slot(node)); }

NodeSlots ReadNodeSlots(const std::string& path) { return NodeSlots(ReadWhole(path).value_or("")); }

std::optional<std::string> ReadActivityRecord(const std::string& path) {
  const auto bytes = ReadWhole(path);
  if (!bytes) return std::nullopt;
  return std::string(UpToZero(std::string_view(*bytes).substr(0, kActivityRecordSize)));
}

}  // namespace grimbo
