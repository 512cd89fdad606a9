// Fuzzes the key reader: any keys from the caller's terminal and the node's
// keyboard, at any pace. It must hand out only real key codes and never hang
// or crash; the ring drops its oldest entries quietly.
#include <cstdint>
#include <cstdlib>

#include "curse/key_reader.h"
#include "tests/support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grimbo::testing::TestHost host;
  std::uint32_t at = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    at += data[i] & 0x3F;  // up to 63 ms apart, so Escape waits both succeed and time out
    if (data[i] & 0x80)
      host.LocalKeyAt(at, data[i + 1]);
    else
      host.TypeAt(at, std::string_view(reinterpret_cast<const char*>(data + i + 1), 1));
  }
  grimbo::KeyReader keys(host);
  keys.StartKeyReader();
  try {
    for (int n = 0; n < 4096; ++n)
      if (keys.GetKey() == 0) std::abort();
  } catch (const grimbo::ModuleEnded&) {
    // the script ran out: the caller hung up
  }
  keys.StopKeyReader();
  return 0;
}
