// ASCII letter case, the only case the system folds: names are CP437 bytes,
// and bytes above 0x7F are compared as they are.
#pragma once

#include <string_view>

namespace grimbo {

inline constexpr char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether a and b are the same text once ASCII letter case is folded.
inline constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace grimbo
