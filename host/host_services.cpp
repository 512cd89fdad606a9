// Printf, the one formatting routine every host shares.
#include "host/host_services.h"

#include <cstdarg>
#include <cstdio>

namespace grimbo {

// Formats into a 256-byte stack buffer first and goes to the heap only for a longer result; either
// way the finished text leaves through PutString.
void HostServices::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    PutString(std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  big.resize(static_cast<std::size_t>(n));
  PutString(big);
}

}  // namespace grimbo
