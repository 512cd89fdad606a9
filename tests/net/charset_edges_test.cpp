// A name with accents over every edge of the board: the sysop's command
// line, a UTF-8 telnet caller, an SSH caller, a CP437 caller whose terminal
// names itself and one whose terminal names nothing. Inside it is one name
// of CP437 bytes (u umlaut is 0x81) in USERS.DB and in the records; each
// edge shows it in its own charset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/menu_bar.h"
#include "tests/support/pty_session.h"
#include "tests/support/serve_session.h"
#include "tests/support/ssh_client.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using namespace std::string_literals;

constexpr const char* kUtf8Name = "J\xc3\xbcrgen M\xc3\xbcller";
constexpr const char* kCp437Name = "J\x81rgen M\x81ller";
constexpr const char* kPassword = "pins-for-j";
constexpr const char* kMenu = "Grimbo Main Menu";
constexpr const char* kExitKeys = "\x1b[A\r";

class CharsetEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Grimbo({"init", "--demo"}).status, 0);
    const CommandResult added = Grimbo({"user", "add", kUtf8Name});
    ASSERT_EQ(added.status, 0) << added.err;
    const CommandResult passwd = Grimbo({"user", "passwd", kUtf8Name}, kPassword + "\n"s);
    ASSERT_EQ(passwd.status, 0) << passwd.err;
  }

  CommandResult Grimbo(std::vector<std::string> args, std::string_view input = {}) {
    return RunGrimboOn(dir_.path(), std::move(args), input);
  }

  TempDir dir_;
};

TEST_F(CharsetEdgesTest, TheCommandLineStoresCp437AndPrintsUtf8) {
  UserBase users(dir_.path(), false);
  EXPECT_TRUE(users.Find(kCp437Name)) << "stored as CP437";
  EXPECT_FALSE(users.Find(kUtf8Name));
  const CommandResult show = Grimbo({"user", "show", kUtf8Name});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_TRUE(show.out.starts_with("name: "s + kUtf8Name + "\n")) << show.out;
  const CommandResult list = Grimbo({"user", "list"});
  EXPECT_NE(list.out.find(kUtf8Name + "              "s), std::string::npos)
      << "padded to 25 characters, not bytes:\n"
      << list.out;
  // A name with a character CP437 lacks is refused, naming it, in one line.
  for (const char* refused : {"J\xc3\xbcrgen \xe2\x82\xac", "\xe2\x98\xba"}) {
    const CommandResult r = Grimbo({"user", "add", refused});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(std::string(refused).substr(std::string(refused).rfind(' ') + 1)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST_F(CharsetEdgesTest, FixNamesTurnsTheFirstReleasesUtf8NamesIntoCp437) {
  {
    UserBase users(dir_.path(), false);
    for (const char* name : {"Zo\xc3\xab", "Euro \xe2\x82\xac"}) {
      StoredUser user;
      user.record.name = name;  // as the first release stored a name typed in UTF-8
      users.Add(user);
    }
  }
  const CommandResult fixed = Grimbo({"user", "fix-names"});
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_EQ(fixed.out,
            "Zo\xc3\xab: now kept in CP437\n"
            "Euro \xe2\x82\xac: \"\xe2\x82\xac\" is no character of CP437; left as it is\n");
  UserBase users(dir_.path(), false);
  EXPECT_TRUE(users.Find("Zo\x89"));
  EXPECT_TRUE(users.Find(kCp437Name)) << "a CP437 name is left alone";
  EXPECT_EQ(Grimbo({"user", "fix-names"}).out,
            "Euro \xe2\x82\xac: \"\xe2\x82\xac\" is no character of CP437; left as it is\n")
      << "once is enough";
}

TEST_F(CharsetEdgesTest, FoundAndCursedByAUtf8AndACp437Caller) {
  // The local call's terminal speaks UTF-8, or is a BBS terminal (raw CP437).
  const struct {
    const char* charset;
    std::string typed;
  } callers[] = {{"utf8", "j\xc3\xbcrgen"}, {"cp437", "j\x81rgen"}};
  for (const auto& c : callers) {
    SCOPED_TRACE(c.charset);
    PtySession call(
        {"--sysdir", dir_.path(), "play", "--user", "Esme Nightshade", "--charset", c.charset});
    ASSERT_TRUE(call.WaitForText(kMenu)) << call.screen().Text();
    call.Send("\r");
    ASSERT_TRUE(call.WaitForText("(empty line to abort)")) << call.screen().Text();
    call.Send(c.typed + "\r");
    ASSERT_TRUE(call.WaitForText("Curse this person ?")) << call.screen().Text();
    if (c.charset == "utf8"s)
      EXPECT_TRUE(call.screen().Shows(kUtf8Name)) << call.screen().Text();
    else
      EXPECT_NE(call.output().find(kCp437Name), std::string::npos) << "0x81 as it is";
    call.Send("y");
    ASSERT_TRUE(call.WaitForText("Where do you want the pin ?")) << call.screen().Text();
    call.Send("\r");
    ASSERT_TRUE(call.WaitForText("Hit [ENTER] to continue")) << call.screen().Text();
    call.Send("\r");
    ASSERT_TRUE(WaitForBar(call, 0)) << call.screen().Text();
    call.Send(kExitKeys);
    EXPECT_EQ(call.WaitForExit(), 0);
  }
  const std::string crs = WholeFile(dir_ / "GRIMBO.CRS");
  ASSERT_EQ(crs.size(), 2 * sizeof(CurseRecord));
  for (int i = 0; i < 2; ++i) {
    CurseRecord record;
    std::memcpy(&record, crs.data() + i * sizeof record, sizeof record);
    EXPECT_EQ(FieldText(record.victim), kCp437Name) << "record " << i;
  }
}

/// A raw telnet caller; with a terminal type, it names it at once.
std::unique_ptr<SocketCaller> RawTelnet(int port, const std::string& terminal) {
  auto caller = std::make_unique<SocketCaller>(port);
  if (!terminal.empty()) caller->Send("\xff\xfb\x18\xff\xfa\x18\x00"s + terminal + "\xff\xf0");
  return caller;
}

TEST_F(CharsetEdgesTest, EveryNetworkEdgeLogsOnAsTheOneNameAndSeesItInItsCharset) {
  ServeSession server(dir_.path());
  // Telnet and SSH clients in a UTF-8 terminal type the name in UTF-8.
  const struct {
    const char* edge;
    std::function<std::unique_ptr<PtySession>()> start;
    bool types_name;
  } clients[] = {
      {"telnet",
       [&] {
         return PtySession::Client("telnet", {"127.0.0.1", std::to_string(server.telnet_port())},
                                   {"TERM=xterm"});
       },
       true},
      {"ssh", [&] { return SshByPassword(server.ssh_port(), kUtf8Name, kPassword); }, false},
  };
  for (const auto& c : clients) {
    SCOPED_TRACE(c.edge);
    const std::unique_ptr<PtySession> client = c.start();
    PtySession& call = *client;
    if (c.types_name) {
      ASSERT_TRUE(call.WaitForText("Name: ")) << call.screen().Text();
      call.Send(kUtf8Name + "\r"s);
      ASSERT_TRUE(call.WaitForText("Password: ")) << call.screen().Text();
      EXPECT_TRUE(call.screen().Shows("Name: "s + kUtf8Name)) << "the echo in UTF-8";
      call.Send(kPassword + "\r"s);
    }
    ASSERT_TRUE(call.WaitForText(kMenu)) << call.screen().Text();
    call.Send(kExitKeys);
    ASSERT_TRUE(call.WaitForText("Goodbye, "s + kUtf8Name + ".")) << call.screen().Text();
    call.WaitForExit();
  }
  // BBS terminals type raw CP437. One that names itself gets 0x81 back as
  // it is; one that names nothing gets the look-alike, u acute (0xA3).
  const struct {
    const char* terminal;
    std::string shown;
  } raw[] = {{"SyncTERM", kCp437Name}, {"", "J\xa3rgen M\xa3ller"}};
  for (const auto& c : raw) {
    SCOPED_TRACE(c.terminal);
    const auto caller = RawTelnet(server.telnet_port(), c.terminal);
    ASSERT_TRUE(caller->WaitFor("Name: ")) << caller->received();
    caller->Send(kCp437Name + "\r\n"s);
    ASSERT_TRUE(caller->WaitFor("Password: ")) << caller->received();
    caller->Send(kPassword + "\r\n"s);
    ASSERT_TRUE(caller->WaitFor(kMenu)) << caller->received();
    caller->Send(kExitKeys);
    ASSERT_TRUE(caller->WaitFor("Goodbye, " + c.shown + ". Call again soon!"))
        << caller->received();
    if (c.shown != kCp437Name) {
      EXPECT_EQ(caller->received().find('\x81'), std::string::npos) << "no C1 byte at all";
    }
  }
  const std::string log = WholeFile(dir_ / "SYSTEM.LOG");
  std::size_t logons = 0;
  for (std::size_t at = 0; (at = log.find(" logged on (", at)) != std::string::npos; ++at) ++logons;
  EXPECT_EQ(logons, 4u) << log;
}

}  // namespace
}  // namespace grimbo::testing
