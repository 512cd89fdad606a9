// The call's end of its control socket: a question is one packet, its
// answer one packet awaited by a bounded poll; a node's lock comes as a
// descriptor beside its answer (SCM_RIGHTS).
#include "net/call_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace grimbo {

namespace {

/// A packet of one part with room for one descriptor beside it.
struct OnePacket {
  OnePacket(const void* data, std::size_t size) : part{const_cast<void*>(data), size} {
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  OnePacket(const OnePacket&) = delete;  // the message points into it
  OnePacket& operator=(const OnePacket&) = delete;

  iovec part;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

/// One packet; a descriptor that came with it goes to passed (else -1).
ssize_t ReceiveWithDescriptor(int socket, char* data, std::size_t size, int* passed) {
  OnePacket packet(data, size);
  msghdr& message = packet.message;
  const ssize_t n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); n >= 0 && c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    if (passed && *passed < 0)
      *passed = fd;
    else
      close(fd);
  }
  return n;
}

/// "verb", or "verb NAME" about a far board's caller.
std::string AboutName(std::string_view verb, std::string_view name) {
  std::string message(verb);
  if (!name.empty()) message.append(" ").append(name);
  return message;
}

}  // namespace

bool SendWithDescriptor(int socket, std::string_view text, int fd) {
  OnePacket packet(text.data(), text.size());
  msghdr& message = packet.message;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  return sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

void CallControl::Tell(std::string_view message) {
  [[maybe_unused]] const ssize_t sent = send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
}

std::string CallControl::Ask(std::string_view message, int* passed,
                             std::chrono::milliseconds wait) {
  if (passed) *passed = -1;
  if (send(fd_, message.data(), message.size(), MSG_NOSIGNAL) < 0) return {};
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd fd{fd_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char answer[64];
    const ssize_t n = ReceiveWithDescriptor(fd_, answer, sizeof answer, passed);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::string(answer, static_cast<std::size_t>(n)) : std::string();
  }
}

int CallControl::RequestNode(const std::string& user, int& lock_fd) {
  const std::string answer = Ask("logon " + user, &lock_fd);
  if (!answer.starts_with("node ")) {
    if (lock_fd >= 0) close(lock_fd);
    lock_fd = -1;
    return 0;
  }
  int node = 0;
  std::from_chars(answer.data() + 5, answer.data() + answer.size(), node);
  return node > 0 ? node : 0;
}

bool CallControl::ReportFailure(std::string_view name) {
  return Ask(AboutName("fail", name)) == "locked";
}

bool CallControl::TakeGuess(std::string_view name) { return Ask(AboutName("guess", name)) == "go"; }

bool CallControl::LockedOut(std::string_view name) {
  return Ask("locked " + std::string(name)) == "locked";
}

}  // namespace grimbo
