// ASCII letter case, the only case the system folds: names are CP437 bytes,
// and bytes above 0x7F are compared as they are.
#pragma once

namespace grimbo {

inline constexpr char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace grimbo
