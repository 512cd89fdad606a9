// Fuzzes the server's side of telnet negotiation: any stream from a caller,
// cut into pieces, through a server TelnetLine over a socket pair. The caller's
// keys are never more than came in, the answers stay a small multiple of
// the stream (every request gets at most one reply), the terminal type
// stays bounded, and nothing crashes or leaks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line/telnet_line.h"
#include "tests/support/fuzz_caller_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grimbo::testing::FuzzCallerEnd caller(data, size);
  if (!caller.ok()) return 0;
  const std::size_t sent = caller.stream().size();
  std::string keys;
  grimbo::TelnetLine line(caller.ServedLine(), grimbo::TelnetRole::kServer);
  line.Negotiate();
  caller.Drain();
  caller.ForgetAnswers();
  caller.Feed([&] {
    line.Read(keys, std::chrono::milliseconds(0));
    return true;
  });
  if (keys.size() > sent) std::abort();
  if (caller.answered() > 6 * sent + 64) std::abort();
  if (line.terminal_type().size() > 40) std::abort();
  return 0;
}
