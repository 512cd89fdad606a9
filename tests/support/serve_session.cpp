// SpawnGrimbo with a pipe on stderr; plain sockets for the caller.
#include "tests/support/serve_session.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/support/grimbo_process.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;

int PortIn(const std::string& log, const std::string& what) {
  std::smatch m;
  if (std::regex_search(log, m, std::regex("listening for " + what + " on [0-9a-f.:]+:([0-9]+)")))
    return std::atoi(m[1].str().c_str());
  return 0;
}

}  // namespace

ServeSession::ServeSession(const std::string& dir, const std::vector<std::string>& args,
                           std::size_t max_files, const std::string& binary) {
  std::vector<std::string> all = {"--sysdir", dir, "serve"};
  // A service the test did not set up itself gets port 0 on the loopback address, so the system
  // picks a free port and sessions running side by side do not collide. An option counts as given
  // only when an argument equals its name exactly.
  for (const char* option : {"--telnet", "--ssh", "--rlogin", "--http"})
    if (std::find(args.begin(), args.end(), option) == args.end())
      all.insert(all.end(), {option, "127.0.0.1:0"});
  all.insert(all.end(), args.begin(), args.end());
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  SpawnOptions options;
  options.program = binary;
  options.stderr_fd = pipe_fds[1];
  // The child inherits the limit; the test's own is put back at once.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Zero leaves the limit alone. Only the soft limit is lowered, because a process may raise that
  // again up to its hard limit without privileges.
  if (max_files > 0) {
    rlimit lower = files;
    lower.rlim_cur = static_cast<rlim_t>(max_files);
    setrlimit(RLIMIT_NOFILE, &lower);
  }
  pid_ = SpawnGrimbo(all, options);
  if (max_files > 0) setrlimit(RLIMIT_NOFILE, &files);
  // With the parent's write end closed, the pipe reports its end once the server and its heirs
  // have closed theirs.
  close(pipe_fds[1]);
  err_ = pipe_fds[0];
  if (pid_ < 0) throw std::runtime_error("cannot start grimbo serve");
  // Pump drains the pipe until a read fails, which would block on a descriptor in blocking mode.
  fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
  // The ports are read just once, from the log as it stands when this text appears, so the
  // listening lines must be in it by then.
  if (!WaitForLog(" is up, ")) throw std::runtime_error("grimbo serve did not start:\n" + log_);
  telnet_ = PortIn(log_, "telnet");
  ssh_ = PortIn(log_, "ssh");
  rlogin_ = PortIn(log_, "rlogin");
  http_ = PortIn(log_, "http");
}

// SIGTERM gives the server 12 seconds to shut down in order, with its log still being read
// meanwhile; then SIGKILL ends it. The pipe is closed last because WaitForExit reads from it.
ServeSession::~ServeSession() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (WaitForExit(std::chrono::seconds(12)) < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (err_ >= 0) close(err_);
}

// Waits for the first bytes only, then takes everything that is there. Nothing is returned, so
// callers look at log_ to see what came.
void ServeSession::Pump(std::chrono::milliseconds wait) {
  pollfd p{err_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(err_, buffer, sizeof buffer);
    if (n <= 0) return;
    log_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Takes in what has arrived without waiting. The reference is to the live log, which later calls
// extend.
const std::string& ServeSession::log() {
  Pump(std::chrono::milliseconds(0));
  return log_;
}

bool ServeSession::WaitForLog(std::string_view text, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // The whole log since the start is searched, so a line written before the call also counts.
  while (log_.find(text) == std::string::npos) {
    if (Clock::now() >= end) return false;
    Pump(std::chrono::milliseconds(50));
  }
  return true;
}

void ServeSession::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

// The log is read between the checks, since a server blocked on a full pipe could not exit. Once
// the end is seen, pid_ becomes -1 and later calls return the stored status at once.
int ServeSession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= end) return -1;
    Pump(std::chrono::milliseconds(20));
  }
  // Picks up the last lines, written between the previous read and the exit.
  Pump(std::chrono::milliseconds(0));
  return status_;
}

// The kernel lists the children of one thread, here the main one, whose thread number equals the
// process number. If the list cannot be opened the result is empty, the same as for no calls.
std::vector<pid_t> ServeSession::Calls() const {
  std::vector<pid_t> calls;
  if (pid_ <= 0) return calls;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  pid_t pid = 0;
  while (in >> pid) calls.push_back(pid);
  return calls;
}

bool ServeSession::WaitForNoCalls(std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  while (!Calls().empty()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Binding before connecting sets the address the server sees the caller come from; the port stays
// 0, so the system chooses it. The socket blocks until the connection stands and only then becomes
// non-blocking.
SocketCaller::SocketCaller(int port, const std::string& from_address) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, from_address.c_str(), &from.sin_addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
    throw std::runtime_error("cannot bind to " + from_address);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

SocketCaller::~SocketCaller() { Close(); }

void SocketCaller::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// When the socket is full, incoming data is read before the next try: two sides that only write
// would otherwise wait for each other. MSG_NOSIGNAL turns a connection closed by the server into
// an error here instead of a SIGPIPE that ends the test. At the time-out the rest is dropped
// without a report.
void SocketCaller::Send(std::string_view bytes) {
  const auto end = Clock::now() + ServeSession::kTimeout;
  while (!bytes.empty() && fd_ >= 0 && Clock::now() < end) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      Pump(std::chrono::milliseconds(10));
    } else {
      return;
    }
  }
}

// False means that the connection is over, not that nothing came: a quiet wait returns true. Each
// call reads once, at most 16384 bytes, so the callers loop.
bool SocketCaller::Pump(std::chrono::milliseconds wait) {
  if (fd_ < 0 || closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[16384];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n > 0) {
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EAGAIN) return true;
  // Reached on an orderly end (0 bytes) and on errors such as a reset; both count as closed by the
  // other side.
  closed_ = true;
  return false;
}

bool SocketCaller::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (received_.find(text) == std::string::npos) {
    if (Clock::now() >= end || !Pump(std::chrono::milliseconds(20))) {
      return received_.find(text) != std::string::npos;
    }
  }
  return true;
}

// Waits for growth beyond a size the caller noted: with size 100, the 101st byte ends the wait.
// Unlike WaitFor, it is not satisfied by what came earlier.
bool SocketCaller::WaitForMore(std::size_t size, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (received_.size() <= size)
    if (Clock::now() >= end || !Pump(std::chrono::milliseconds(20))) return received_.size() > size;
  return true;
}

bool SocketCaller::WaitForClose(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Pump(std::chrono::milliseconds(20)))
    if (Clock::now() >= end) return false;
  // Pump also returns false after this side's own Close, so the flag decides: the result is true
  // only if the server's end was seen.
  return closed_;
}

}  // namespace grimbo::testing
