// The one listener of grimbo serve against clients that hold connections
// open: a flood of HTTP connections from many addresses under a low
// descriptor limit, hundreds from one address, and a caller locked out over
// telnet trying the WebSocket on a dual-stack listener. The board stays on
// the air for its callers in each, and nothing spins or floods the log.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/serve_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_client.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;

/// Connections that are opened and then say nothing, from 127.0.0.x
/// addresses, closed on the way out.
class Flood {
 public:
  Flood(int port, int addresses, int per_address) {
    for (int a = 0; a < addresses; ++a) {
      const std::string from = "127.0.1." + std::to_string(10 + a);
      for (int i = 0; i < per_address; ++i) Open(port, from);
    }
  }
  ~Flood() { End(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  std::size_t size() const { return fds_.size(); }
  /// How many of them the server has closed, waiting at most timeout for
  /// at least want.
  std::size_t Closed(std::size_t want, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::size_t closed = 0;
    do {
      closed = 0;
      for (int fd : fds_) {
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINPROGRESS)) ++closed;
      }
      if (closed >= want) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return closed;
  }
  void End() {
    for (int fd : fds_) close(fd);
    fds_.clear();
  }

 private:
  void Open(int port, const std::string& from) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << "the test's own descriptors ran out";
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &at.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << from;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    const int rc = connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << std::strerror(errno);
    fds_.push_back(fd);
  }
  std::vector<int> fds_;
};

/// The CPU time the process has used, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

/// The status of GET / on a fresh connection from from, or 0.
int GetPage(int port, const std::string& from) {
  asio::io_context io;
  beast::error_code ec;
  tcp::socket socket = ConnectFrom(io, port, from, ec);
  if (ec) return 0;
  const auto response = Exchange(socket, {http::verb::get, "/", 11}, "127.0.0.1", ec);
  return ec ? 0 : response.result_int();
}

/// Enough descriptors of the test's own for its flood.
void RaiseOwnLimit(std::size_t want) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < want && files.rlim_max >= want) {
    files.rlim_cur = want;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class ServeCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init", "--demo"}).status, 0);
    RaiseOwnLimit(2048);
  }
  void Settings(const std::string& lines) {
    const std::string text = WholeFile(dir_ / "BOARD.INI");
    std::ofstream(dir_ / "BOARD.INI", std::ios::trunc) << lines << "\n" << text;
  }
  /// A telnet caller from from is greeted within 2 s.
  static bool Greeted(int port, const std::string& from = "127.0.0.1") {
    SocketCaller caller(port, from);
    return caller.WaitFor("Name: ", 2s);
  }
  TempDir dir_;
};

TEST_F(ServeCapsTest, AFloodUnderALowDescriptorLimitLeavesTheBoardOnTheAir) {
  Settings("Nodes=2");
  ServeSession serve(dir_.path(), {}, 256);
  ASSERT_TRUE(serve.WaitForLog("256 descriptors: at most")) << serve.log();

  // 100 addresses of 4 idle connections each: more than the descriptors.
  Flood flood(serve.http_port(), 100, 4);
  ASSERT_EQ(flood.size(), 400u);
  // Those over the cap are closed at once; the rest are held, waiting for a
  // request that does not come.
  const std::size_t closed = flood.Closed(200, 5s);
  EXPECT_GE(closed, 200u);
  EXPECT_LT(closed, 400u);

  const long before = CpuTicks(serve.pid());
  std::this_thread::sleep_for(2s);
  const long spent = CpuTicks(serve.pid()) - before;
  EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 5) << "ticks in 2 s";

  EXPECT_TRUE(Greeted(serve.telnet_port())) << serve.log();

  flood.End();
  int status = 0;
  for (int i = 0; i < 50 && (status = GetPage(serve.http_port(), "127.0.1.10")) != 200; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(Greeted(serve.telnet_port()));
  EXPECT_LE(Count(serve.log(), "refused an http connection"), 1u) << serve.log();
}

TEST_F(ServeCapsTest, HundredsOfIdleConnectionsFromOneAddressTakeNobodyOffTheAir) {
  ServeSession serve(dir_.path(), {}, 512);
  Flood flood(serve.http_port(), 1, 500);
  ASSERT_EQ(flood.size(), 500u);
  // All but the address's own few are closed at once.
  EXPECT_GE(flood.Closed(480, 5s), 480u);

  EXPECT_TRUE(Greeted(serve.telnet_port(), "127.0.1.10")) << serve.log();
  EXPECT_TRUE(Greeted(serve.telnet_port(), "127.0.0.3")) << serve.log();
  EXPECT_EQ(GetPage(serve.http_port(), "127.0.0.3"), 200);
  // One line says so, not one a connection.
  EXPECT_EQ(Count(serve.log(), "refused an http connection from 127.0.1.10: over the caps"), 1u)
      << serve.log();
}

TEST_F(ServeCapsTest, AnAddressLockedOutOverTelnetIsRefusedOverTheWebSocketToo) {
  {
    UserBase users(dir_.path(), false);
    users.SetPasswordHash("Mildred Hexley", HashPassword("hex-and-pins"));
  }
  // Every address on one dual-stack socket each: an IPv4 caller arrives as
  // ::ffff:127.0.0.1 and is counted as 127.0.0.1 on both.
  ServeSession serve(dir_.path(), {"--telnet", "[::]:0", "--http", "[::]:0"});
  ASSERT_TRUE(serve.WaitForLog("listening for http on :::")) << serve.log();
  // Ten calls of one wrong password each (the answer after it shows that
  // the server has counted it).
  for (int failure = 0; failure < 10; ++failure) {
    SocketCaller caller(serve.telnet_port());
    ASSERT_TRUE(caller.WaitFor("Name: ")) << caller.received();
    caller.Send("Mildred Hexley\r\n");
    ASSERT_TRUE(caller.WaitFor("Password: ")) << caller.received();
    caller.Send("guess-" + std::to_string(failure) + "\r\n");
    ASSERT_TRUE(failure < 9 ? caller.WaitFor("Wrong password.\r\nPassword: ")
                            : caller.WaitForClose())
        << caller.received();
  }
  ASSERT_TRUE(serve.WaitForLog("127.0.0.1 is refused for 10 minutes after 10 failed logons"))
      << serve.log();

  asio::io_context io;
  const WsClient client = OpenWebSocket(Connect(io, serve.http_port()), serve.http_port(),
                                        "http://" + WebHost(serve.http_port()));
  ASSERT_FALSE(client.error) << client.error.message();
  websocket::stream<tcp::socket>& ws = *client.ws;
  std::string screen;
  beast::error_code ec;
  for (int i = 0; i < 20 && !ec; ++i) {
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    screen += beast::buffers_to_string(buffer.data());
  }
  EXPECT_TRUE(ec);
  EXPECT_EQ(ws.reason().code, websocket::close_code::try_again_later);
  EXPECT_NE(screen.find("Too many failed logons from your address."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Name:"), std::string::npos) << screen;
  EXPECT_TRUE(serve.WaitForLog("refused a web call from 127.0.0.1: the address is locked out"))
      << serve.log();
}

}  // namespace
}  // namespace grimbo::testing
