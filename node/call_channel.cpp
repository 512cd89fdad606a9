// AF_UNIX SOCK_SEQPACKET, non-blocking on the call's side: accept4 and
// recv with MSG_DONTWAIT at each look, SO_PEERCRED on every connection.
#include "node/call_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace grimbo {
namespace {

/// Connections served at once: a spy, a say, a kick and one spare.
constexpr std::size_t kMaxPeers = 4;
/// The longest message: a screen is 4002 bytes of payload.
constexpr std::size_t kMaxMessage = 8192;

/// A socket address for path; a path too long for sun_path goes through
/// the directory's descriptor in /proc/self/fd, held in dir_fd meanwhile.
class SocketAddress {
 public:
  // Takes the way through /proc once the path and its closing zero no longer fit. With Linux's
  // 108-byte sun_path, 107 characters pass as they are; a longer path becomes something like
  // /proc/self/fd/7/NODE.3.CTL, 26 characters.
  SocketAddress(const std::string& dir, const std::string& file) {
    std::string path = dir + "/" + file;
    if (path.size() >= sizeof address_.sun_path) {
      dir_fd_.Reset(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (dir_fd_) path = "/proc/self/fd/" + std::to_string(dir_fd_.get()) + "/" + file;
    }
    address_.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; address_ starts zeroed, so the text stays
    // terminated.
    std::strncpy(address_.sun_path, path.c_str(), sizeof address_.sun_path - 1);
    // False when the directory could not be opened and the long path was cut. The address is then
    // wrong, so fits() must be asked before bind or connect.
    fits_ = path.size() < sizeof address_.sun_path;
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool fits() const { return fits_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  UniqueFd dir_fd_;
  bool fits_ = false;
};

// Reads errno, so it must follow the failed call directly, or errno must be put back first.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

// The call and its clients both build the name here, so they meet at the same file: node 3 gives
// NODE.3.CTL.
std::string CallChannelFile(int node) { return "NODE." + std::to_string(node) + ".CTL"; }

// Two bytes for the cursor, column then row, then a glyph and an attribute for each cell, row by
// row. DecodeScreen reads the same order, so the two must change together.
std::string EncodeScreen(const ScreenModel& screen) {
  std::string out;
  out.reserve(2 + 2 * ScreenModel::kColumns * ScreenModel::kRows);
  out += static_cast<char>(screen.column());
  out += static_cast<char>(screen.row());
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c) {
      out += static_cast<char>(screen.At(c, r).ch);
      out += static_cast<char>(screen.At(c, r).attr);
    }
  return out;
}

bool DecodeScreen(std::string_view payload, ScreenModel& screen) {
  // Only the exact size passes, and it is tested before the screen is touched: a bad payload
  // leaves the screen as it was.
  if (payload.size() != 2 + 2 * ScreenModel::kColumns * ScreenModel::kRows) return false;
  std::size_t at = 2;
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c, at += 2)
      screen.Set(
          c, r,
          Cell{static_cast<std::uint8_t>(payload[at]), static_cast<std::uint8_t>(payload[at + 1])});
  screen.GotoXY(static_cast<std::uint8_t>(payload[0]), static_cast<std::uint8_t>(payload[1]));
  return true;
}

CallChannel::CallChannel(const std::string& dir, int node)
    : path_(dir + "/" + CallChannelFile(node)) {
  struct stat board {};
  if (stat(dir.c_str(), &board) != 0) Fail("cannot look at " + dir);
  // The owner of the board's directory, not the user this process runs as, is whom Allowed lets in
  // beside root.
  owner_ = board.st_uid;
  const SocketAddress address(dir, CallChannelFile(node));
  if (!address.fits()) throw std::runtime_error("the path of " + path_ + " is too long");
  listen_fd_.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listen_fd_) Fail("cannot make the call's channel");
  // The node's lock is ours: a socket there is one a killed call left.
  unlink(path_.c_str());
  // The order matters: bind creates the file, and until listen a connection is refused, so nobody
  // can connect before chmod has narrowed the mode.
  if (bind(listen_fd_.get(), address.get(), address.size()) != 0 ||
      chmod(path_.c_str(), 0600) != 0 || listen(listen_fd_.get(), 4) != 0)
    Fail("cannot open " + path_);
  struct stat file {};
  // Remembered so that the destructor can tell this socket from a later one under the same name.
  if (lstat(path_.c_str(), &file) == 0) inode_ = file.st_ino;
  // Holds the listening socket and, from Serve, each accepted connection, so waiting on this one
  // descriptor notices them all.
  wake_fd_.Reset(epoll_create1(EPOLL_CLOEXEC));
  epoll_event event{};
  event.events = EPOLLIN;
  if (!wake_fd_ || epoll_ctl(wake_fd_.get(), EPOLL_CTL_ADD, listen_fd_.get(), &event) != 0) {
    // unlink may change errno, which Fail is about to report. The file is removed here because the
    // destructor does not run when the constructor throws.
    const int error = errno;
    unlink(path_.c_str());
    errno = error;
    Fail("cannot watch " + path_);
  }
}

CallChannel::~CallChannel() {
  // The descriptors close after this, the connections first.
  struct stat file {};
  // Another call may have put its own socket at this path by now; a different inode is left alone.
  if (lstat(path_.c_str(), &file) == 0 && file.st_ino == inode_) unlink(path_.c_str());
}

// The credentials come from the kernel, not from the peer's messages. If they cannot be read, the
// answer is no.
bool CallChannel::Allowed(int fd) const {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == 0 || peer.uid == owner_;
}

// Never waits: it first accepts all connections that are pending, then answers what the peers have
// already sent, and returns. It has to be called again for later messages.
void CallChannel::Serve(const Answer& answer) {
  for (;;) {
    UniqueFd peer(accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!peer) break;
    const int fd = peer.get();
    if (!Allowed(fd) || peers_.size() >= kMaxPeers) {
      // The refusal is one kRefused byte and then the text, which Reply throws on the client's
      // side. A peer that is not allowed gets the plain refusal even when the places are full.
      const std::string refusal = std::string(1, static_cast<char>(ChannelAsk::kRefused)) +
                                  (peers_.size() >= kMaxPeers && Allowed(fd)
                                       ? "the call has as many sysops on it as it takes"
                                       : kChannelRefusal);
      send(fd, refusal.data(), refusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      // Unread messages at the close would reset the connection before the
      // refusal is read.
      char discard[kMaxMessage];
      while (recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
      }
      continue;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    // A connection the wait cannot see would wait for nothing: it is closed.
    if (epoll_ctl(wake_fd_.get(), EPOLL_CTL_ADD, fd, &event) != 0) continue;
    peers_.push_back(std::move(peer));
  }
  char buffer[kMaxMessage];
  for (auto it = peers_.begin(); it != peers_.end();) {
    bool open = true;
    for (;;) {
      // SOCK_SEQPACKET keeps message boundaries, so one recv is one whole request.
      const ssize_t n = recv(it->get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      // Zero means the peer has closed. Past this point n is at least 1, so the first byte exists
      // and n - 1 cannot wrap; a message of one byte has an empty payload.
      if (n <= 0) {
        open = false;
        break;
      }
      // The payload points into buffer, which the next recv overwrites, so answer may use it only
      // during the call.
      const std::string reply =
          answer(static_cast<ChannelAsk>(buffer[0]),
                 std::string_view(buffer + 1, static_cast<std::size_t>(n) - 1));
      // A peer whose queue is full loses this reply but keeps its connection; other errors close
      // it.
      if (send(it->get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
          errno != EAGAIN)
        open = false;
      if (!open) break;
    }
    if (open) {
      ++it;
    } else {
      // Erasing destroys the UniqueFd, and closing the descriptor takes it out of the epoll set as
      // well.
      it = peers_.erase(it);
    }
  }
}

CallChannelClient::CallChannelClient(const std::string& dir, int node) : node_(node) {
  const SocketAddress address(dir, CallChannelFile(node));
  fd_.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd_) Fail("cannot make a socket");
  // A path too long for a socket holds no channel: the call could not bind it.
  if (!address.fits()) throw NoCallOnNode("no call is on node " + std::to_string(node));
  if (connect(fd_.get(), address.get(), address.size()) != 0) {
    if (errno == EACCES || errno == EPERM) throw std::runtime_error(kChannelRefusal);
    // No file, or a file nobody listens on, as a killed call leaves it: both mean that the node
    // has no call.
    if (errno == ENOENT || errno == ECONNREFUSED)
      throw NoCallOnNode("no call is on node " + std::to_string(node));
    Fail("cannot reach the call on node " + std::to_string(node));
  }
}

// Only the absence of a call becomes nullptr; a refusal or another error still reaches the caller
// as an exception.
std::unique_ptr<CallChannelClient> CallChannelClient::IfOn(const std::string& dir, int node) {
  try {
    return std::make_unique<CallChannelClient>(dir, node);
  } catch (const NoCallOnNode&) {
    return nullptr;
  }
}

std::string CallChannelClient::Ask(ChannelAsk ask, std::string_view payload,
                                   std::chrono::milliseconds timeout) {
  // A failed send is passed on instead of thrown, so that Reply can still find a refusal waiting.
  return Reply(Send(ask, payload), timeout);
}

bool CallChannelClient::Send(ChannelAsk ask, std::string_view payload) {
  std::string message(1, static_cast<char>(ask));
  message += payload;
  // MSG_NOSIGNAL turns a closed connection into a false return instead of a SIGPIPE that would end
  // the process.
  return send(fd_.get(), message.data(), message.size(), MSG_NOSIGNAL) >= 0;
}

std::string CallChannelClient::Reply(bool sent, std::chrono::milliseconds timeout) {
  // A call that refused the connection at once has closed it: its one line
  // of refusal is still there to read.
  const std::string gone = "the call on node " + std::to_string(node_) + " is gone";
  pollfd p{fd_.get(), POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
    throw std::runtime_error("the call on node " + std::to_string(node_) + " does not answer");
  std::string reply(kMaxMessage, '\0');
  const ssize_t n = recv(fd_.get(), reply.data(), reply.size(), 0);
  // After a failed send only a refusal is believed, since no other message can be the answer to
  // this request.
  if (n <= 0 || (!sent && reply[0] != static_cast<char>(ChannelAsk::kRefused)))
    throw std::runtime_error(gone);
  // Cut to what arrived. The reply returned still has its leading kind byte; only a refusal's text
  // is thrown without it.
  reply.resize(static_cast<std::size_t>(n));
  if (reply[0] == static_cast<char>(ChannelAsk::kRefused))
    throw std::runtime_error(reply.substr(1));
  return reply;
}

bool CallChannelClient::WaitClosed(std::chrono::milliseconds timeout) {
  // The end is fixed once, so messages that arrive meanwhile are read and dropped without
  // lengthening the wait.
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buffer[kMaxMessage];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    // The time ran out or a signal broke the wait; the top of the loop works out what is left and
    // decides.
    if (p.revents == 0) continue;
    const ssize_t n = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

}  // namespace grimbo
