// A flag per node.
#include "net/node_table.h"

#include <algorithm>

namespace grimbo {

int NodeTable::Take() {
  const auto free = std::find(used_.begin(), used_.end(), false);
  if (free == used_.end()) return 0;
  *free = true;
  return static_cast<int>(free - used_.begin()) + 1;
}

void NodeTable::Free(int node) {
  if (node >= 1 && node <= size()) used_[static_cast<std::size_t>(node - 1)] = false;
}

bool NodeTable::AnyFree() const {
  return std::find(used_.begin(), used_.end(), false) != used_.end();
}

}  // namespace grimbo
