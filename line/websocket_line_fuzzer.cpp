// Fuzzes a browser call's framing: any stream from a browser, cut into
// pieces, through a WebSocketLine over a socket pair. The keys are never
// more than came in, the line's answers (pongs, the close) stay within a
// small multiple of the stream, and nothing crashes or leaks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line/websocket_line.h"
#include "tests/support/fuzz_caller_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grimbo::testing::FuzzCallerEnd caller(data, size);
  if (!caller.ok()) return 0;
  const std::size_t sent = caller.stream().size();
  {
    std::string keys;
    grimbo::WebSocketSetup setup;
    setup.close_wait = std::chrono::milliseconds(0);
    grimbo::WebSocketLine line(caller.ServedLine(), setup);
    caller.Feed([&] { return line.Read(keys, std::chrono::milliseconds(0)); });
    if (keys.size() > sent) std::abort();
  }
  // The close the line sends as it goes counts too.
  caller.Drain();
  if (caller.answered() > 2 * sent + 256) std::abort();
  return 0;
}
