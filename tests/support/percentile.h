// Percentile: the benchmarks' reading of a sample of times, nearest rank.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace grimbo::testing {

/// The value at fraction p (0 to 1) of v sorted; 0 for no values.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace grimbo::testing
