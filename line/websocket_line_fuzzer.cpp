// Fuzzes a browser call's framing: any stream from a browser, cut into
// pieces, through a WebSocketLine over a socket pair. The keys are never
// more than came in, the line's answers (pongs, the close) stay within a
// small multiple of the stream, and nothing crashes or leaks.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "line/fd_line.h"
#include "line/websocket_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::size_t answered = 0;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      answered += static_cast<std::size_t>(n);
  };
  std::string keys;
  {
    grimbo::WebSocketSetup setup;
    setup.close_wait = std::chrono::milliseconds(0);
    grimbo::WebSocketLine line(
        std::make_unique<grimbo::FdLine>(
            fds[0], grimbo::LineSetup{.stall = std::chrono::milliseconds(100), .served = true}),
        setup);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::string_view part = stream.substr(at, piece);
      if (send(fds[1], part.data(), part.size(), 0) != static_cast<ssize_t>(part.size())) break;
      if (!line.Read(keys, std::chrono::milliseconds(0))) break;
      drain();
    }
    if (keys.size() > stream.size()) std::abort();
  }
  drain();
  if (answered > 2 * stream.size() + 256) std::abort();
  close(fds[0]);
  close(fds[1]);
  return 0;
}
