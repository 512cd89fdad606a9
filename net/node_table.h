// NodeTable: which of the board's nodes 1 to Nodes are in use by a call of
// grimbo serve. A call takes the lowest free node that is also usable: no
// other call (a local one, or one a killed server left) holds it.
#pragma once

#include <functional>
#include <vector>

namespace grimbo {

class NodeTable {
 public:
  explicit NodeTable(int nodes) : used_(static_cast<std::size_t>(nodes), false) {}

  /// The lowest free node for which usable says yes, now taken; 0 when
  /// there is none.
  int Take(const std::function<bool(int)>& usable = {});
  /// Frees node; a node out of range or already free is let be.
  void Free(int node);
  bool AnyFree() const;
  int size() const { return static_cast<int>(used_.size()); }

 private:
  std::vector<bool> used_;
};

}  // namespace grimbo
