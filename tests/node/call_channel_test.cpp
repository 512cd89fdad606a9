// The control channel of a call: who may use it, and the socket a killed
// call leaves behind.
#include "node/call_channel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using namespace std::chrono_literals;

// Drives both ends of a call's control channel, mostly in one process: a CallChannel is the call's
// end and owns the socket file, NODE.3.CTL for node 3, and a CallChannelClient is the sysop's end.
// A request waits in the socket until the call runs Serve, so the tests send, serve and then read
// the reply, in that order. Where the client must be another user, it runs in a forked child and
// reports through its exit code. The last test needs no socket: it takes a screen through its
// encoding and back.
constexpr uid_t kNobody = 65534;

std::string Done(ChannelAsk, std::string_view) { return "D"; }

TEST(CallChannelTest, TheSocketIsTheOwnersAndAnotherUserIsRefusedInOneLine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  testing::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  CallChannel channel(dir.path(), 3);
  struct stat st {};
  ASSERT_EQ(stat((dir / "NODE.3.CTL").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The mode keeps another user out; opened up, the peer check still does.
  for (const bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "mode opened up" : "mode 0600");
    if (opened) chmod((dir / "NODE.3.CTL").c_str(), 0666);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once the user id is given up, the process has no right left to
      // change its group.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      try {
        CallChannelClient sysop(dir.path(), 3);
        sysop.Ask(ChannelAsk::kKick, "", 3s);
        _exit(3);  // obeyed
      } catch (const std::runtime_error& e) {
        // The exit code tells the parent what happened: 0 for exactly the refusal text, 2 for no
        // change of user, 3 for an obeyed kick, 4 for another error.
        _exit(std::string(e.what()) == kChannelRefusal ? 0 : 4);
      }
    }
    int status = 0;
    int kicks = 0;
    // The child may be blocked in Ask, so the parent has to serve meanwhile; 400 rounds of 10 ms
    // make 4 s, longer than the child's wait of 3 s.
    for (int i = 0; i < 400 && waitpid(child, &status, WNOHANG) == 0; ++i) {
      channel.Serve([&kicks](ChannelAsk, std::string_view) { return ++kicks, std::string("D"); });
      usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kicks, 0);
  }
}

TEST(CallChannelTest, TheNextCallReplacesASocketAKilledCallLeftAndRemovesOnlyItsOwn) {
  testing::TempDir dir;
  const std::string path = dir / "NODE.1.CTL";
  {
    // A killed call's socket: bound, never removed, nobody listening.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  EXPECT_THROW(CallChannelClient(dir.path(), 1), std::runtime_error);
  std::optional<CallChannel> first;
  first.emplace(dir.path(), 1);
  CallChannelClient sysop(dir.path(), 1);
  ASSERT_TRUE(sysop.Send(ChannelAsk::kSay, "hello"));
  first->Serve(Done);
  EXPECT_EQ(sysop.Reply(true, 1s), "D");

  // A second holder in the meantime (a lock lost): the first leaves its socket.
  CallChannel second(dir.path(), 1);
  // The second channel has put its own socket at the same path, so removing the path here would
  // cut off the call that now owns it.
  first.reset();
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(CallChannelTest, OnlyAMissingOrDeadSocketIsNoCall) {
  testing::TempDir dir;
  EXPECT_EQ(CallChannelClient::IfOn(dir.path(), 2), nullptr) << "no socket";
  const std::string path = dir / "NODE.2.CTL";
  {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);  // a killed call's socket
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  EXPECT_EQ(CallChannelClient::IfOn(dir.path(), 2), nullptr) << "a dead socket";

  CallChannel live(dir.path(), 2);
  EXPECT_NE(CallChannelClient::IfOn(dir.path(), 2), nullptr);
  // With no descriptor left the call cannot be asked: that is no leave to
  // take it for no call.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Just the soft limit drops to 0: open descriptors stay usable, new ones fail, and the unchanged
  // hard limit allows the old value to be set again.
  const rlimit none{0, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  bool thrown = false;
  try {
    CallChannelClient::IfOn(dir.path(), 2);
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_TRUE(thrown);
}

TEST(CallChannelTest, ALongSystemDirectoryStillTakesItsChannel) {
  testing::TempDir dir;
  // This one name of 120 characters is longer than sun_path, which holds 108 bytes on Linux, so
  // the plain path would not fit the address.
  const std::filesystem::path deep = std::filesystem::path(dir / std::string(120, 'd'));
  std::filesystem::create_directory(deep);
  CallChannel channel(deep.string(), 7);
  CallChannelClient sysop(deep.string(), 7);
  ASSERT_TRUE(sysop.Send(ChannelAsk::kScreen, ""));
  channel.Serve(Done);
  EXPECT_EQ(sysop.Reply(true, 1s), "D");
}

TEST(CallChannelTest, AScreenGoesAndComesBackCellByCell) {
  ScreenModel screen;
  screen.SetColour(0x9E);
  screen.GotoXY(80, 25);
  // The corner cells hold 0x1B and 0x00, which must come back as data and not act as an escape or
  // a terminator.
  screen.Set(80, 25, Cell{0x1B, 0x4F});
  screen.Set(1, 1, Cell{0x00, 0x00});
  screen.GotoXY(17, 9);
  ScreenModel back;
  ASSERT_TRUE(DecodeScreen(EncodeScreen(screen), back));
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c) EXPECT_EQ(back.At(c, r), screen.At(c, r));
  EXPECT_EQ(back.column(), 17);
  EXPECT_EQ(back.row(), 9);
  EXPECT_FALSE(DecodeScreen(EncodeScreen(screen).substr(1), back));
}

}  // namespace
}  // namespace grimbo
