// send and a bounded poll for the answer.
#include "net/call_control.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>

namespace grimbo {

std::string CallControl::Ask(std::string_view message) {
  if (send(fd_, message.data(), message.size(), MSG_NOSIGNAL) < 0) return {};
  const auto end = std::chrono::steady_clock::now() + kAnswerWait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd fd{fd_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char answer[64];
    const ssize_t n = recv(fd_, answer, sizeof answer, 0);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::string(answer, static_cast<std::size_t>(n)) : std::string();
  }
}

int CallControl::RequestNode(const std::string& user) {
  const std::string answer = Ask("logon " + user);
  if (!answer.starts_with("node ")) return 0;
  int node = 0;
  std::from_chars(answer.data() + 5, answer.data() + answer.size(), node);
  return node > 0 ? node : 0;
}

bool CallControl::ReportFailure() { return Ask("fail") == "locked"; }

}  // namespace grimbo
