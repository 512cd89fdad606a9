// poll(2), then recv(2) with MSG_DONTWAIT.
#include "node/socket_read.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace grimbo {

// Lets poll do all the waiting and then calls recv once, so one call appends at most 4096 bytes
// and leaves the rest for the next.
SocketRead ReadSocket(int fd, std::string& bytes, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return SocketRead::kNothing;
  char buffer[4096];
  // MSG_DONTWAIT keeps recv from blocking if the readiness poll saw has gone.
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
    return SocketRead::kData;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
    return SocketRead::kNothing;
  return SocketRead::kClosed;
}

}  // namespace grimbo
