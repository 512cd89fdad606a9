// grimbo serve end to end, on 127.0.0.1 with ephemeral ports: the clients
// callers use (Debian's telnet, OpenSSH's ssh with sshpass or a key) in a
// pseudo-terminal, and callers of the test's own for raw telnet commands,
// the RLogin handshake and many connections.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "common/activity_files.h"
#include "node/node_call_lock.h"
#include "tests/net/serve_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/serve_session.h"
#include "tests/support/ssh_client.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A local play session supplies the reference screen, and a newcomer who signs up over telnet must
// then get the same menu, cell for cell. The local call has ended before the server starts, so
// node 1 is free and the log can be expected to put the newcomer there.
TEST_F(ServeTest, ATelnetCallerSignsUpAndSeesWhatALocalCallerSees) {
  ScreenModel local;
  {
    PtySession play({"--sysdir", dir_.path(), "play", "--user", "Esme Nightshade"});
    ASSERT_TRUE(play.WaitForText(kMenu)) << play.screen().Text();
    // Seeing the menu text does not prove that the whole screen has been drawn, so the screen
    // settles before it is copied. Without this, the comparison below could fail on cells that
    // were still to come.
    play.Settle();
    local = play.screen().Cp437Screen();
    play.Send(kExitKeys);
    ASSERT_EQ(play.WaitForExit(), 0);
  }
  ServeSession server(dir_.path());
  auto telnet = PtySession::Client("telnet", {"127.0.0.1", std::to_string(server.telnet_port())},
                                   {"TERM=xterm"});
  ASSERT_TRUE(telnet->WaitForText("Name: ")) << telnet->screen().Text();
  EXPECT_TRUE(telnet->screen().Shows("Grimbo's Board"));
  telnet->Send("Zed Newman\r");
  ASSERT_TRUE(telnet->WaitForText("Sign up as a new user? [Y/n]")) << telnet->screen().Text();
  telnet->Send("y");
  ASSERT_TRUE(telnet->WaitForText("Password: ")) << telnet->screen().Text();
  // Four characters are refused and the eight of the next try are accepted, so this step covers
  // the retry at the same prompt as well as the length rule.
  telnet->Send("pins\r");
  ASSERT_TRUE(telnet->WaitForText("That is too short.")) << telnet->screen().Text();
  telnet->Send("pins4zed\r");
  ASSERT_TRUE(telnet->WaitForText("Again: ")) << telnet->screen().Text();
  // Eight stars stand for the eight characters of the accepted password. The check waits for the
  // second prompt, because by then the first entry is complete on the screen.
  EXPECT_TRUE(telnet->screen().Shows("Password: ********")) << "stars, never the password";
  telnet->Send("pins4zed\r");
  ASSERT_TRUE(telnet->WaitForText("(Enter for none)")) << telnet->screen().Text();
  telnet->Send("Zeddy\r");
  ASSERT_TRUE(telnet->WaitForText(kMenu)) << telnet->screen().Text();
  telnet->Settle();
  const ScreenModel remote = telnet->screen().Cp437Screen();
  // Rows and columns count from 1. ASSERT stops at the first cell that differs and prints its
  // column and row with the whole screen, rather than reporting each later cell of a shifted line.
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      ASSERT_EQ(remote.At(column, row), local.At(column, row)) << column << "," << row << "\n"
                                                               << telnet->screen().Text();
  telnet->Send(kExitKeys);
  ASSERT_TRUE(telnet->WaitForText("Goodbye, Zed Newman. Call again soon!"))
      << telnet->screen().Text();
  // The telnet client may report a line closed by the other end with a nonzero code, so the test
  // asks only that it exits, not that it exits with 0.
  EXPECT_GE(telnet->WaitForExit(), 0) << "telnet ends when the board closes the line";

  // The account is read back from the user base itself, so the test covers what was stored and not
  // only what the caller was shown. A new user starts at security level 10.
  UserBase users(dir_.path(), false);
  const std::optional<StoredUser> zed = users.Find("Zed Newman");
  ASSERT_TRUE(zed);
  EXPECT_EQ(zed->record.alias, "Zeddy");
  EXPECT_EQ(zed->record.security_level, 10);
  EXPECT_TRUE(VerifyPassword(users.PasswordHash("Zed Newman"), "pins4zed"));
  const std::string log = Log();
  // Signing up is logged under node 0, since the caller has no node yet. The logon that follows
  // carries the number of the node it was given, here 1.
  EXPECT_NE(log.find("Node 0: Host : Zed Newman signed up (telnet from 127.0.0.1)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 1: Host : Zed Newman logged on (telnet from 127.0.0.1)"),
            std::string::npos)
      << log;
  // The password must not be readable in either log or in the database. The -wal file is searched
  // too, because with SQLite's write-ahead log a fresh row may still be there and not yet in the
  // main file.
  for (const std::string& text :
       {log, server.log(), WholeFile(dir_ / "USERS.DB"), WholeFile(dir_ / "USERS.DB-wal")})
    EXPECT_EQ(text.find("pins4zed"), std::string::npos);
}

// With sign-up closed, both ways in are tried: an unknown name at the telnet prompt and the ssh
// user name \"new\". Each must be told so, and no account may be left behind.
TEST_F(ServeTest, AClosedBoardTellsANewNameThatSignUpIsClosed) {
  // The setting is written before the server starts, so it is in place for the first call.
  Settings("SignUp=closed");
  ServeSession server(dir_.path());
  SocketCaller caller(server.telnet_port());
  ASSERT_TRUE(caller.WaitFor("Name: ")) << caller.received();
  caller.Send("Zed Newman\r\n");
  EXPECT_TRUE(
      caller.WaitFor("Nobody here is called Zed Newman, and sign-up is closed on this board."))
      << caller.received();
  EXPECT_TRUE(caller.WaitFor("Name: ")) << "another name may be tried";
  EXPECT_EQ(caller.received().find("Sign up as a new user?"), std::string::npos);

  auto ssh = SshWithoutKey(server.ssh_port(), "new");
  EXPECT_TRUE(ssh->WaitForText("sign-up is closed on this board.")) << ssh->screen().Text();
  ssh->WaitForExit();
  EXPECT_FALSE(UserBase(dir_.path(), false).Find("Zed Newman"));
}

// Four ssh calls run one after another on a single server: a wrong password, the right one, a key,
// and the user name \"new\" for signing up. As each ends before the next begins, the log checks
// can expect node 1 for both existing users.
TEST_F(ServeTest, SshCallersLogOnByPasswordByKeyAndSignUpAsNew) {
  ServeSession server(dir_.path());
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "ssh_host_ed25519_key").c_str(), &st), 0);
  // The mask drops the file type bits that stat also returns: a regular file with mode 0100600
  // gives 0600. The private host key must be readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto by_password = [&](const std::string& password) {
    return SshByPassword(server.ssh_port(), "Mildred Hexley", password);
  };
  {
    auto wrong = by_password("not-her-password");
    EXPECT_NE(wrong->WaitForExit(), 0);
    EXPECT_FALSE(wrong->screen().Shows(kMenu));
  }
  {
    auto mildred = by_password("hex-and-pins");
    ASSERT_TRUE(mildred->WaitForText(kMenu)) << mildred->screen().Text();
    mildred->Send(kExitKeys);
    ASSERT_TRUE(mildred->WaitForText("Goodbye, Mildred Hexley.")) << mildred->screen().Text();
    mildred->WaitForExit();
  }
  {
    // The empty passphrase keeps the ssh client from stopping to ask for one. ssh-keygen writes
    // the private key to \"esme\" and the public half to \"esme.pub\", and only the public half is
    // handed to the board.
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + (dir_ / "esme")).c_str()), 0);
    // The key is added while the server is running, so the logon that follows also shows that a
    // new key counts without a restart.
    ASSERT_EQ(RunGrimboCommand(
                  {"--sysdir", dir_.path(), "user", "key", "Esme Nightshade", dir_ / "esme.pub"})
                  .status,
              0);
    auto esme = SshByKey(server.ssh_port(), "Esme Nightshade", dir_ / "esme");
    ASSERT_TRUE(esme->WaitForText(kMenu)) << esme->screen().Text();
    esme->Send(kExitKeys);
    ASSERT_TRUE(esme->WaitForText("Goodbye, Esme Nightshade.")) << esme->screen().Text();
    esme->WaitForExit();
  }
  {
    auto newcomer = SshWithoutKey(server.ssh_port(), "new");
    ASSERT_TRUE(newcomer->WaitForText("sign up as a new user.")) << newcomer->screen().Text();
    ASSERT_TRUE(newcomer->WaitForText("Name: ")) << newcomer->screen().Text();
    // A name that already has an account is refused, and the same call goes on to take another
    // name.
    newcomer->Send("Mildred Hexley\r");
    ASSERT_TRUE(newcomer->WaitForText("That name is taken.")) << newcomer->screen().Text();
    newcomer->Send("Ned Newby\r");
    ASSERT_TRUE(newcomer->WaitForText("Password: ")) << newcomer->screen().Text();
    newcomer->Send("ned-pins-1\r");
    ASSERT_TRUE(newcomer->WaitForText("Again: ")) << newcomer->screen().Text();
    newcomer->Send("ned-pins-1\r");
    ASSERT_TRUE(newcomer->WaitForText("(Enter for none)")) << newcomer->screen().Text();
    // An empty line is a valid answer here: the alias is optional and the sign-up still reaches
    // the menu.
    newcomer->Send("\r");
    ASSERT_TRUE(newcomer->WaitForText(kMenu)) << newcomer->screen().Text();
    newcomer->Send(kExitKeys);
    newcomer->WaitForExit();
  }
  const std::string log = Log();
  // A failed logon is logged under node 0, because no node is given out before the password has
  // been accepted.
  EXPECT_NE(log.find("Node 0: Host : a wrong password for Mildred Hexley (ssh from 127.0.0.1)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 1: Host : Mildred Hexley logged on (ssh from 127.0.0.1)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 1: Host : Esme Nightshade logged on (ssh from 127.0.0.1)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 0: Host : Ned Newby signed up (ssh from 127.0.0.1)"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("not-her-password"), std::string::npos);
}

TEST_F(ServeTest, WrongPasswordsEndTheCallAndTenLockTheAddressOut) {
  ServeSession server(dir_.path());
  // A fatal failure inside a helper returns only from that helper. This wrapper ends the test as
  // well, since the count of ten below means nothing if the first nine failures did not happen.
  ASSERT_NO_FATAL_FAILURE(NineWrongPasswords(server));
  // The tenth failure locks the address out at once, and the next call too.
  auto tenth = LogOn(server, "Mildred Hexley", "guess-9");
  ASSERT_TRUE(tenth->WaitForClose());
  EXPECT_NE(tenth->received().find("Too many failed logons from your address."), std::string::npos)
      << tenth->received();
  SocketCaller refused(server.telnet_port());
  ASSERT_TRUE(refused.WaitForClose());
  EXPECT_NE(refused.received().find("Too many failed logons from your address."),
            std::string::npos);
  // The locked-out caller is turned away before the name prompt, so there is no chance to try
  // another password.
  EXPECT_EQ(refused.received().find("Name: "), std::string::npos);
  // An SSH caller reads it too, after the key exchange, not a reset before the banner.
  auto ssh = SshByPassword(server.ssh_port(), "Mildred Hexley", "hex-and-pins", "INFO");
  ssh->WaitForExit();
  EXPECT_NE(ssh->screen().Text().find("Too many failed logons"), std::string::npos)
      << ssh->screen().Text();
  EXPECT_EQ(ssh->screen().Text().find(kMenu), std::string::npos);

  const std::string log = Log();
  std::size_t lines = 0;
  // Each match is counted once: find leaves its position in at, and ++at steps past the start of
  // that match before the next search. Nine lines come from the helper and one from the tenth
  // call, which makes 10.
  for (std::size_t at = 0;
       (at = log.find("a wrong password for Mildred Hexley (telnet from 127.0.0.1)", at)) !=
       std::string::npos;
       ++at)
    ++lines;
  EXPECT_EQ(lines, 10u) << log;
  EXPECT_NE(log.find("127.0.0.1 is refused for 10 minutes after 10 failed logons"),
            std::string::npos);
  EXPECT_NE(log.find("refused a telnet call from 127.0.0.1: the address is locked out"),
            std::string::npos);
  // The guesses share the prefix \"guess-\", as in \"guess-9\", so one search in each log covers
  // the mistyped passwords.
  for (const std::string& text : {log, server.log()})
    EXPECT_EQ(text.find("guess-"), std::string::npos);
}

// Two limits are tested apart: calls from one address, and nodes. A call at the name prompt counts
// against the first but holds no node, which is why two calls can wait there on a board with one
// node.
TEST_F(ServeTest, CallsPerAddressAndAllNodesBusy) {
  Settings("Nodes=1\nMaxCallsPerAddress=2");
  ServeSession server(dir_.path());
  SocketCaller a(server.telnet_port()), b(server.telnet_port());
  ASSERT_TRUE(a.WaitFor("Name: "));
  ASSERT_TRUE(b.WaitFor("Name: "));
  // The first two calls are still open, so this third one goes over the limit of 2 and is closed.
  SocketCaller c(server.telnet_port());
  ASSERT_TRUE(c.WaitForClose());
  EXPECT_NE(c.received().find("Too many calls from your address at once."), std::string::npos);

  a.Send("Mildred Hexley\r\n");
  ASSERT_TRUE(a.WaitFor("Password: "));
  a.Send("hex-and-pins\r\n");
  ASSERT_TRUE(a.WaitFor(kMenu)) << a.received();
  // Logged on while the one node is taken: told, and the line closes.
  b.Send("Esme Nightshade\r\n");
  ASSERT_TRUE(b.WaitFor("Password: "));
  b.Send("shade-and-pins\r\n");
  ASSERT_TRUE(b.WaitForClose());
  EXPECT_NE(b.received().find("All nodes are busy. Please call again later."), std::string::npos);
  // A call that comes while every node is busy is told at once.
  for (int i = 0; i < 100 && server.Calls().size() > 1; ++i) std::this_thread::sleep_for(20ms);
  // The loop above waits up to 100 times 20 ms, or 2 seconds, until a single call is left. If the
  // refused call still counted, this one would be the third from the address and could get the
  // other message.
  SocketCaller d(server.telnet_port());
  ASSERT_TRUE(d.WaitForClose());
  // The whole of the received data is compared, so a banner, a prompt or telnet option bytes sent
  // before the notice would fail the test.
  EXPECT_EQ(d.received(), "\r\nAll nodes are busy. Please call again later.\r\n");
  // And the call that has the node plays on.
  const std::size_t before = a.received().size();
  // These bytes are the cursor-down key. The size taken beforehand lets the test wait for new
  // output, as the old menu text is still in the buffer.
  a.Send("\x1b[B");
  ASSERT_TRUE(a.WaitForMore(before)) << "the menu bar moved";
  EXPECT_FALSE(a.closed());
  const std::string log = Log();
  EXPECT_NE(log.find("Esme Nightshade found every node busy (telnet from 127.0.0.1)"),
            std::string::npos)
      << log;
}

// Each call has a process of its own, so killing one must leave the server and the other caller
// running. The server has to clear up what the dead call left.
TEST_F(ServeTest, AKilledCallIsCleanedUpWhileTheOthersGoOn) {
  ServeSession server(dir_.path());
  auto mildred = LogOn(server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(mildred->WaitFor(kMenu)) << mildred->received();
  // With exactly one call running, the first process id in the list must belong to this caller. It
  // has to be read before the second logon adds another.
  ASSERT_EQ(server.Calls().size(), 1u);
  const pid_t mildreds = server.Calls()[0];
  // The file is seen to exist now, so that its absence after the kill shows a clean-up and not a
  // file that was missing all along.
  ASSERT_TRUE(std::filesystem::exists(dir_ / "USERDOES.1"));
  auto esme = LogOn(server, "Esme Nightshade", "shade-and-pins");
  // The module serves one caller at a time, so the second caller gets this notice instead of the
  // menu while the first is inside.
  ASSERT_TRUE(esme->WaitFor("Grimbo is in use on another node")) << esme->received();

  const CommandResult who = RunGrimboCommand({"--sysdir", dir_.path(), "who"});
  EXPECT_NE(who.out.find("node 1: Mildred Hexley (telnet from 127.0.0.1)"), std::string::npos)
      << who.out;
  EXPECT_NE(who.out.find("node 2: Esme Nightshade (telnet from 127.0.0.1)"), std::string::npos)
      << who.out;

  // SIGKILL cannot be caught, so the call gets no chance to tidy up after itself.
  kill(mildreds, SIGKILL);
  ASSERT_TRUE(mildred->WaitForClose());
  ASSERT_TRUE(server.WaitForLog("on node 1 (telnet from 127.0.0.1) ended, killed by signal 9"))
      << server.log();
  // The server logs this line about the clean-up, so the test waits for it before looking at the
  // files. Checking straight after the line closes could come too early.
  EXPECT_TRUE(server.WaitForLog("its USERDOES and ZEPHOL.ON slot are cleared"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "USERDOES.1"));
  EXPECT_EQ(ReadNodeSlots(dir_ / "ZEPHOL.ON").Text(1), "");

  // The other caller goes on to the end of the call.
  esme->Send("\r");
  ASSERT_TRUE(esme->WaitFor("Goodbye, Esme Nightshade.")) << esme->received();
  // Node 1 is free again, and GRIMBO takes over the flag the dead call left.
  auto again = LogOn(server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(again->WaitFor(kMenu)) << again->received();
  const CommandResult after = RunGrimboCommand({"--sysdir", dir_.path(), "who"});
  EXPECT_NE(after.out.find("node 1: Mildred Hexley (telnet from 127.0.0.1)"), std::string::npos)
      << after.out;
}

// The shutdown is tested on a caller inside the module and on one still at the name prompt,
// because the second has no node and no module to end.
TEST_F(ServeTest, SigtermTellsEveryCallerEndsTheModulesAndStops) {
  ServeSession server(dir_.path());
  auto mildred = LogOn(server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(mildred->WaitFor(kMenu)) << mildred->received();
  ASSERT_TRUE(std::filesystem::exists(dir_ / "GRIMBO.BSY"));
  SocketCaller logging_on(server.telnet_port());
  ASSERT_TRUE(logging_on.WaitFor("Name: "));

  const auto start = std::chrono::steady_clock::now();
  server.Signal(SIGTERM);
  // The wait is longer than the limit checked next. A stop that takes 11 seconds still exits
  // within the wait and then fails on the time alone, with the exit code checked separately.
  EXPECT_EQ(server.WaitForExit(12s), 0) << server.log();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_TRUE(mildred->WaitForClose());
  EXPECT_NE(mildred->received().find("The board is going down. Please call again later."),
            std::string::npos);
  ASSERT_TRUE(logging_on.WaitForClose());
  EXPECT_NE(logging_on.received().find("The board is going down."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "GRIMBO.BSY")) << "GRIMBO's clean-up ran";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CALLERS.ON"));
  const std::string log = Log();
  EXPECT_NE(log.find("Node 1: Host : Mildred Hexley logged off"), std::string::npos) << log;
  EXPECT_NE(log.find("(the board is going down)"), std::string::npos) << log;
  EXPECT_NE(log.find("Node 0: Host : the board is down"), std::string::npos) << log;
}

// The test speaks raw telnet so that commands can fall in the middle of typed text. They must be
// taken out before the name and password are read, without losing the characters around them.
TEST_F(ServeTest, TelnetCommandsBothWaysAndAHugeSubnegotiation) {
  ServeSession server(dir_.path());
  SocketCaller caller(server.telnet_port());
  ASSERT_TRUE(caller.WaitFor("Name: "));
  // WILL ECHO, WILL SGA, WILL BINARY, DO BINARY, DO NAWS, DO TTYPE.
  EXPECT_TRUE(caller.received().starts_with(
      "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f\xff\xfd\x18"s));
  // A no-operation command splits the name, and a window size of 80 by 25 (0x50 and 0x19) follows
  // it. The literal is broken after \\xf1 because the d of \"dred\" would otherwise be read as
  // another hex digit. The line ends with a carriage return and a zero byte, which is telnet's
  // form of a bare return.
  caller.Send(
      "Mil\xff\xf1"
      "dred\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0 Hexley\xff\xfd\x63\r\0"s);
  ASSERT_TRUE(caller.WaitFor("Password: ")) << caller.received();
  // A request to DO option 0x63 is answered with WONT for the same option, ff fc 63.
  EXPECT_NE(caller.received().find("\xff\xfc\x63"s), std::string::npos)
      << "an unknown option refused";
  EXPECT_NE(caller.received().find("Mildred Hexley\r\n"), std::string::npos)
      << "echoed without commands";
  // 200 KB of a subnegotiation: dropped whole, bounded, and the call goes on.
  caller.Send("\xff\xfa\x18\x00"s);
  for (int i = 0; i < 50; ++i) caller.Send(std::string(4096, 'x'));
  // The first two bytes end the subnegotiation, and the password follows in the same send. It must
  // be read from the very next byte, or the logon fails.
  caller.Send("\xff\xf0hex-and-pins\r\n"s);
  ASSERT_TRUE(caller.WaitFor(kMenu)) << caller.received().substr(0, 400);
  EXPECT_EQ(caller.received().find("xxx"), std::string::npos);
}

// A new password is accepted, then a short one and an unknown name are refused. The first password
// must still verify afterwards, which shows that the refused one did not replace it.
TEST_F(ServeTest, UserPasswdTakesOneLineOnStandardInput) {
  auto passwd = [&](const std::string& line, const std::string& name) {
    return RunGrimboCommand({"--sysdir", dir_.path(), "user", "passwd", name}, line + "\n").status;
  };
  EXPECT_EQ(passwd("new-pins-9", "Sysop"), 0);
  EXPECT_NE(passwd("short", "Sysop"), 0);
  EXPECT_NE(passwd("new-pins-9", "Nobody"), 0);
  UserBase users(dir_.path(), false);
  EXPECT_TRUE(VerifyPassword(users.PasswordHash("Sysop"), "new-pins-9"));
  // An existing file that holds no public key must be refused, so the test passes the board's
  // settings file.
  EXPECT_NE(RunGrimboCommand({"--sysdir", dir_.path(), "user", "key", "Sysop", dir_ / "BOARD.INI"})
                .status,
            0);
}

// One node table for every call on the board: a second server is refused,
// and a node that a local call holds is not given to a caller of the server.
TEST_F(ServeTest, OneServerADirectoryAndNoNodeThatAnotherCallHolds) {
  ServeSession server(dir_.path());
  // Port 0 asks the system for a free port and the other services are switched off. The second
  // server therefore cannot fail over a port in use, and the refusal must come from the shared
  // directory.
  const CommandResult second =
      RunGrimboCommand({"--sysdir", dir_.path(), "serve", "--telnet", "127.0.0.1:0", "--no-ssh",
                        "--no-rlogin", "--no-http"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "grimbo: grimbo serve already runs on " + dir_.path() + " (process " +
                            std::to_string(server.pid()) + ")\n");

  // The lock stays held to the end of the test, so node 1 is taken throughout and the caller below
  // has to get node 2.
  const NodeCallLock local(dir_.path(), 1);  // grimbo play on node 1
  ASSERT_TRUE(local.held());
  auto mildred = LogOn(server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(mildred->WaitFor(kMenu)) << mildred->received();
  const CommandResult who = RunGrimboCommand({"--sysdir", dir_.path(), "who"});
  EXPECT_NE(who.out.find("node 2: Mildred Hexley (telnet from 127.0.0.1)"), std::string::npos)
      << who.out;
  EXPECT_EQ(who.out.find("node 1: Mildred"), std::string::npos) << who.out;
}

// A server killed with SIGKILL: its calls end the ordinary way within
// seconds (the module's clean-up runs, the limits are stored), and the next
// server names its own callers on the nodes they left.
TEST_F(ServeTest, ACallEndsTheOrdinaryWayWhenItsServerIsKilled) {
  // The session is held by pointer so that it can be destroyed partway through the test, before a
  // second server starts on the same directory.
  auto server = std::make_unique<ServeSession>(dir_.path());
  auto mildred = LogOn(*server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(mildred->WaitFor(kMenu)) << mildred->received();
  ASSERT_TRUE(std::filesystem::exists(dir_ / "GRIMBO.BSY"));
  server->Signal(SIGKILL);
  // The clock starts only once the server process is gone, so the 5 seconds measure how long the
  // orphaned call takes to notice and end.
  server->WaitForExit();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(mildred->WaitForClose());
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 5s);
  EXPECT_NE(mildred->received().find("The board is going down. Please call again later."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "GRIMBO.BSY")) << "GRIMBO's clean-up ran";
  EXPECT_NE(Log().find("Node 1: Host : Mildred Hexley logged off"), std::string::npos) << Log();

  server.reset();
  ServeSession again(dir_.path());
  auto esme = LogOn(again, "Esme Nightshade", "shade-and-pins");
  ASSERT_TRUE(esme->WaitFor(kMenu)) << esme->received();
  const CommandResult who = RunGrimboCommand({"--sysdir", dir_.path(), "who"});
  EXPECT_NE(who.out.find("node 1: Esme Nightshade (telnet from 127.0.0.1)"), std::string::npos)
      << who.out;
  // The new caller has the same node as the earlier one, so an entry that was left over would show
  // the old name here.
  EXPECT_EQ(who.out.find("Mildred"), std::string::npos) << who.out;
}

}  // namespace
}  // namespace grimbo::testing
