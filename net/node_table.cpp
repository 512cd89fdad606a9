// A flag per node.
#include "net/node_table.h"

#include <algorithm>
#include <cstddef>

namespace grimbo {

int NodeTable::Take(const std::function<bool(int)>& usable) {
  for (std::size_t at = 0; at < used_.size(); ++at) {
    const int node = static_cast<int>(at) + 1;
    // The table is asked first, so usable is called only for nodes free here; one it rejects stays
    // unmarked and can be offered again.
    if (used_[at] || (usable && !usable(node))) continue;
    used_[at] = true;
    return node;
  }
  // Nodes count from 1, so 0 cannot be mistaken for one.
  return 0;
}

void NodeTable::Free(int node) {
  if (node >= 1 && node <= size()) used_[static_cast<std::size_t>(node - 1)] = false;
}

bool NodeTable::AnyFree() const {
  return std::find(used_.begin(), used_.end(), false) != used_.end();
}

}  // namespace grimbo
