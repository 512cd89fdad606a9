// grimbo door on the board's own socket: DOOR32.SYS comm type 2 hands the
// door one end of a socket pair, the test plays the caller's telnet client on
// the other. The game is drawn on the socket and keys are read from it, with
// the telnet stream handled both ways (IAC commands and negotiations taken
// out of the keys and never answered, 0xFF doubled on the way out, CR NUL
// and CR LF one Enter), and standard output stays untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

/// The caller's telnet client on the test's end of the pair.
class Client {
 public:
  explicit Client(int fd) : fd_(fd), screen_(true) {}

  void Send(std::string_view bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  /// Reads until the screen shows text; bounded in time.
  bool WaitFor(std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (screen_.Text().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !Pump()) return false;
    }
    return true;
  }
  /// Reads until the door closes its end.
  void Drain() {
    for (int i = 0; i < 500 && Pump();) ++i;
  }

  const std::string& raw() const { return raw_; }
  const std::string& data() const { return data_; }
  int answers() const { return answers_; }
  const VtermScreen& screen() const { return screen_; }

 private:
  bool Pump() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) return true;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // A passthrough door sends no command, so IAC IAC (one 0xFF) is the only
    // IAC there may be; any other is an answer it must not give.
    for (ssize_t i = 0; i < n; ++i) {
      const char ch = buffer[i];
      raw_ += ch;
      if (after_iac_) {
        after_iac_ = false;
        if (ch == '\xff') {
          Show("\xff");
        } else {
          ++answers_;
        }
      } else if (ch == '\xff') {
        after_iac_ = true;
      } else {
        Show(std::string_view(&ch, 1));
      }
    }
    return true;
  }

  void Show(std::string_view b) {
    data_.append(b);
    screen_.Feed(Cp437TerminalBytes(b));
  }

  int fd_;
  VtermScreen screen_;
  std::string raw_, data_;
  int answers_ = 0;
  bool after_iac_ = false;
};

TEST(DoorSocket, TheGameIsDrawnOnTheBoardsSocketAndKeysAreReadFromIt) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  std::ofstream(dir / "GRIMBO.INI") << "PinCostKBHead=10\nPinCostTimeHead=1\n";
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fcntl(pair[0], F_SETFD, FD_CLOEXEC);  // the caller's end stays with the test
  std::ofstream(dir / "DOOR32.SYS") << "2\r\n"
                                    << pair[1] << "\r\nSocket BBS\r\n38400\r\n9\r\nSocket Sam\r\n"
                                    << "Sammy\r\n30\r\n60\r\n1\r\n1\r\n";
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  SpawnOptions files;
  files.stdin_fd = null;
  files.stdout_fd = out[1];
  files.stderr_fd = out[1];
  const pid_t pid = SpawnGrimbo(
      {"--sysdir", dir.path(), "door", "GRIMBO", "--dropfile", dir / "DOOR32.SYS"}, files);
  ASSERT_GT(pid, 0);
  close(pair[1]);
  close(out[1]);
  close(null);

  Client caller(pair[0]);
  ASSERT_TRUE(caller.WaitFor("Grimbo Main Menu")) << caller.screen().Text();
  // The client's own negotiation, late and unasked: taken out, never answered.
  caller.Send("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfd\x01"s);
  caller.Send("\r\0"s);  // CR NUL: Curse a user
  ASSERT_TRUE(caller.WaitFor("(empty line to abort)")) << caller.screen().Text();
  caller.Send("\xff\xff");  // a 0xFF typed: echoed back doubled
  ASSERT_TRUE(caller.WaitFor("\u00a0")) << caller.screen().Text();
  caller.Send(
      "\b"
      "Esme\xff\xf1 Nightshade\r\n");  // a NOP inside the name, CR LF as one Enter
  ASSERT_TRUE(caller.WaitFor("Curse this person ?")) << caller.screen().Text();
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor("Where do you want the pin ?")) << caller.screen().Text();
  caller.Send("\r\0"s);
  ASSERT_TRUE(caller.WaitFor("Hit [ENTER] to continue")) << caller.screen().Text();
  caller.Send("\r\0"s);
  ASSERT_TRUE(caller.WaitFor("Grimbo Main Menu")) << caller.screen().Text();
  caller.Send("\x1b[A\r\0"s);  // up to Exit
  caller.Drain();

  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50'000);
  EXPECT_EQ(ExitStatusOf(status), 0) << caller.screen().Text();
  std::string printed;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  close(pair[0]);

  EXPECT_EQ(printed, "") << "standard output and error stay untouched";
  EXPECT_EQ(caller.answers(), 0) << "the board's modes are left as they are";
  EXPECT_NE(caller.raw().find("\xff\xff"), std::string::npos) << "0xFF goes out doubled";
  EXPECT_NE(caller.data().find('\xff'), std::string::npos);
  EXPECT_EQ(WholeFile(dir / "GRIMBO.CRS"),
            RecordBytes(MakeCurseRecord("Esme Nightshade", "Socket Sam", 0)));
}

TEST(DoorSocket, AConnectionGoneAtOnceIsAHangUp) {
  TempDir dir;
  ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[0]);  // the caller left before the door started
  std::ofstream(dir / "DOOR32.SYS") << "2\r\n"
                                    << pair[1] << "\r\nSocket BBS\r\n38400\r\n9\r\nGone Gary\r\n"
                                    << "Gary\r\n30\r\n60\r\n1\r\n1\r\n";
  const CommandResult call = RunGrimboCommand(
      {"--sysdir", dir.path(), "door", "GRIMBO", "--dropfile", dir / "DOOR32.SYS"});
  close(pair[1]);
  EXPECT_EQ(call.status, 2);
  EXPECT_EQ(call.out, "");
  EXPECT_EQ(call.err, "grimbo: the caller hung up\n");
  EXPECT_NE(WholeFile(dir / "SYSTEM.LOG").find("GRIMBO ended early: the caller hung up"),
            std::string::npos);
  EXPECT_FALSE(std::ifstream(dir / "GRIMBO.BSY").good());
}

}  // namespace
}  // namespace grimbo::testing
