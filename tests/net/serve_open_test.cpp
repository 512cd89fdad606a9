// grimbo serve as a stranger on the internet meets it: RLogin as door
// servers speak it (the client-user is the password), the files of a
// server started as root, SIGHUP, floods from many addresses of
// 127.0.0.0/8, and what the sysop reads of it all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/curse_record.h"
#include "net/call_server.h"
#include "tests/net/serve_fixture.h"
#include "tests/support/reachable_binary.h"

namespace grimbo::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

/// One RLogin call: the handshake, then keys once the board shows after.
struct RloginCase {
  const char* what;
  // A std::string and not a const char*, because the handshake holds NUL bytes that would end a C
  // string early.
  std::string handshake;
  std::string after;  ///< the text to wait for
  std::string keys;   ///< sent when after shows
  // Empty means nothing more is waited for, just as an empty keys sends nothing and an empty log
  // is not looked up. Only after is used in every row.
  std::string then;   ///< the text the call must show next
  std::string log;    ///< a line of SYSTEM.LOG it leaves
};

// Builds the opening bytes of an RLogin connection: a NUL, then client-user, server-user and
// terminal, each ended by a NUL. Handshake("zed-pins", "[GRB]Zed") is NUL zed-pins NUL [GRB]Zed
// NUL ansi-bbs/38400 NUL. An empty password leaves two NULs in a row, which is how the row without
// a password is made.
std::string Handshake(const std::string& password, const std::string& name,
                      const std::string& terminal = "ansi-bbs/38400") {
  // The s suffix makes each "\0" a string of length 1. As a plain literal it would read as an
  // empty C string and the separators would vanish.
  return "\0"s + password + "\0"s + name + "\0"s + terminal + "\0"s;
}

TEST_F(ServeTest, RloginTakesTheClientUserAsThePassword) {
  ServeSession server(dir_.path());
  // The rows share one server and one user base, so their order counts: the first makes [GRB]Zed
  // with zed-pins, and the second and the last need that user to be there. A row put ahead of the
  // first must not use the name.
  const RloginCase cases[] = {
      {"a far board's new caller keeps the first password", Handshake("zed-pins", "[GRB]Zed"),
       kMenu, kExitKeys, "Goodbye, [GRB]Zed.",
       "Host : [GRB]Zed is a new user (rlogin from 127.0.0.1)"},
      {"a later call with another password is refused", Handshake("other-pins", "[GRB]Zed"),
       "Wrong password.", "", "", "Host : a wrong password for [GRB]Zed (rlogin from 127.0.0.1)"},
      {"an empty client-user is refused", Handshake("", "[GRB]Zed"),
       "the caller's password as the client user", "", "",
       "RLogin call for [GRB]Zed gave no password"},
      {"an existing user gets in only with their own password",
       Handshake("guessing", "Mildred Hexley"), "Wrong password.", "", "",
       "Host : a wrong password for Mildred Hexley (rlogin from 127.0.0.1)"},
      {"names are trimmed, so no look-alike user is made",
       Handshake("hex-and-pins", " Mildred Hexley "), kMenu, kExitKeys, "Goodbye, Mildred Hexley.",
       ""},
      {"an unknown module is said", Handshake("zed-pins", "[GRB]Zed", "xtrn=NOSUCH"),
       "There is no module NOSUCH on this board.", "", "", ""},
  };
  for (const RloginCase& c : cases) {
    SCOPED_TRACE(c.what);
    SocketCaller call(server.rlogin_port());
    call.Send(c.handshake);
    // Fatal on failure, since the next check reads the first byte of received() and needs it to be
    // there.
    ASSERT_TRUE(call.WaitFor(c.after)) << call.received();
    // The server answers an RLogin handshake with one NUL before any text, even on a call it goes
    // on to refuse with a message.
    EXPECT_EQ(call.received()[0], '\0');
    if (!c.keys.empty()) call.Send(c.keys);
    if (!c.then.empty()) {
      EXPECT_TRUE(call.WaitFor(c.then)) << call.received();
    }
    // Each row ends with the server hanging up, after the exit keys or right after the refusal.
    EXPECT_TRUE(call.WaitForClose());
    if (!c.log.empty()) {
      EXPECT_TRUE(server.WaitForLog(c.log)) << server.log();
    }
  }
  // Reads the user base straight from the board's folder while the server still runs. The hash
  // must still match the first password, so the refused call with other-pins did not replace it.
  UserBase users(dir_.path(), false);
  EXPECT_TRUE(VerifyPassword(users.PasswordHash("[GRB]Zed"), "zed-pins"));
  EXPECT_FALSE(users.Find(" Mildred Hexley "));
  EXPECT_NE(Log().find("Node 1: Host : Mildred Hexley logged on (rlogin from 127.0.0.1)"),
            std::string::npos);
  // The search covers both logs and the write-ahead file beside USERS.DB, where new database
  // writes go first, so a password stored in the clear there would be found.
  for (const std::string& text : {Log(), server.log(), WholeFile(dir_ / "USERS.DB-wal")})
    EXPECT_EQ(text.find("zed-pins"), std::string::npos) << "only the hash is kept";

  SocketCaller stranger(server.rlogin_port(), "127.0.0.2");
  stranger.Send(Handshake("x", "Mallory"));
  ASSERT_TRUE(stranger.WaitForClose());
  EXPECT_EQ(stranger.received(), "");
  EXPECT_TRUE(server.WaitForLog("refused an RLogin call from 127.0.0.2: not in RloginAllow"));
}

TEST_F(ServeTest, AFarBoardsXtrnCallMeetsGrCheckAndALineFeedIsEnter) {
  // Written before the call comes in, because this record is what makes the call stop at a screen
  // asking for ENTER ahead of the menu.
  ASSERT_TRUE(
      AppendRecord(dir_ / "GRIMBO.CRS", MakeCurseRecord("Esme Nightshade", "Mildred Hexley", 2)));
  ServeSession server(dir_.path());
  SocketCaller call(server.rlogin_port());
  // The third field, which otherwise carries the terminal type, names a module here. GRIMBO exists
  // on the board, unlike NOSUCH in the test above, so the call goes on to the menu.
  call.Send(Handshake("shade-and-pins", "Esme Nightshade", "xtrn=GRIMBO"));
  ASSERT_TRUE(call.WaitFor("ENTER")) << call.received();
  call.Send("\n");  // plink -rlogin sends a bare LF for Enter
  ASSERT_TRUE(call.WaitFor(kMenu)) << call.received();
  // The same keys as kExitKeys with a line feed for the carriage return, so the menu too must take
  // a bare LF, not just the ENTER prompt.
  call.Send("\x1b[A\n");
  EXPECT_TRUE(call.WaitFor("Goodbye, Esme Nightshade.")) << call.received();
}

TEST_F(ServeTest, AFarBoardsWrongPasswordsLockOutTheNameNotTheBoard) {
  ServeSession server(dir_.path());
  auto call = [&](const std::string& password, const std::string& name, const std::string& want) {
    SocketCaller caller(server.rlogin_port());
    caller.Send(Handshake(password, name));
    EXPECT_TRUE(caller.WaitFor(want)) << name << ": " << caller.received();
    caller.Close();
  };
  call("zed-pins", "[GRB]Zed", kMenu);
  // Guesses 0 to 8 are the first nine failures and are answered as wrong passwords. Guess 9 is the
  // tenth, reaches the limit and gets the lock-out message instead.
  for (int i = 0; i < 10; ++i)
    call("guess-" + std::to_string(i), "[GRB]Zed", i < 9 ? "Wrong password." : "Too many failed");
  // Now even the right password is refused, so the lock-out is what decides here and not the
  // password.
  call("zed-pins", "[GRB]Zed", "Too many failed logons");
  EXPECT_TRUE(server.WaitForLog("[GRB]Zed is refused for 10 minutes after 10 failed logons"));
  call("ann-pins", "[GRB]Ann", kMenu);  // the board's other callers go on
  auto telnet = LogOn(server, "Mildred Hexley", "hex-and-pins");
  EXPECT_TRUE(telnet->WaitFor(kMenu)) << "the address is not locked out";
}

TEST_F(ServeTest, NetworkSignUpAndUserAddRefuseABoardsTag) {
  ServeSession server(dir_.path());
  SocketCaller caller(server.telnet_port());
  ASSERT_TRUE(caller.WaitFor("Name: "));
  caller.Send("[BBS]Carol\r\n");
  EXPECT_TRUE(caller.WaitFor("A name that begins with [TAG] is for other boards' callers."))
      << caller.received();
  caller.Close();
  EXPECT_FALSE(UserBase(dir_.path(), false).Find("[BBS]Carol"));

  struct Add {
    std::string name;
    const char* why;
  };
  // Each row pairs a name with a part of the message expected for it, so a name refused for the
  // wrong reason fails the test too.
  for (const Add& a : std::vector<Add>{{"[BBS]Carol", "[TAG]"},
                                       {"new", "not a name a caller may have"},
                                       {"Carol\nSysop", "not a name a caller may have"},
                                       {" Carol", "blanks before or after"}}) {
    const auto result = RunGrimboCommand({"--sysdir", dir_.path(), "user", "add", a.name});
    EXPECT_NE(result.status, 0) << a.name;
    EXPECT_NE(result.err.find(a.why), std::string::npos) << result.err;
  }
  // The plain name is accepted, which shows that the tag, the line break and the leading blank
  // were what the rows above were refused for.
  EXPECT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "user", "add", "Carol"}).status, 0);
}

TEST_F(ServeTest, StartedAsRootOnItsUsersBoardEveryFileIsTheUsers) {
  // Giving files to another user takes root, so without it the setup below could not be made.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // The server acting as the owner starts each call from its own binary,
  // which a build tree in a 0700 folder would keep the owner out of.
  const ReachableBinary binary;
  constexpr uid_t kOwner = 65534;  // nobody
  // lchown changes a symbolic link itself and not what it points to. The iterator visits what is
  // in the folder but not the folder itself, which is why dir_ gets a chown of its own afterwards.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
    ASSERT_EQ(lchown(entry.path().c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chown(dir_.path().c_str(), kOwner, kOwner), 0);
  // A SYSTEM.LOG an older start made as root is the owner's again.
  {
    // Written after the ownership loop, so the file is root's when the server starts. Made
    // earlier, it would already belong to the owner and the check on SYSTEM.LOG further down would
    // prove nothing.
    std::ofstream(dir_ / "SYSTEM.LOG") << "an old line\n";
    ASSERT_EQ(chmod((dir_ / "SYSTEM.LOG").c_str(), 0640), 0);
  }
  ServeSession server(dir_.path(), {}, 0, binary.path());
  ASSERT_TRUE(server.WaitForLog("running as user 65534")) << server.log();
  struct Made {
    const char* name;
    mode_t mode;
  };
  // Checks the owner and the permission bits of one file in the board's folder. The mask 0777
  // drops the file type that st_mode also carries, so a regular file of mode 0640 compares equal
  // to 0640.
  const auto made_by_owner = [&](const Made& made) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ / made.name).c_str(), &st), 0) << made.name;
    EXPECT_EQ(st.st_uid, kOwner) << made.name;
    EXPECT_EQ(st.st_mode & 0777, made.mode) << made.name;
  };
  {
    auto mildred = SshByPassword(server.ssh_port(), "Mildred Hexley", "hex-and-pins");
    ASSERT_TRUE(mildred->WaitForText(kMenu)) << mildred->screen().Text();
    made_by_owner({"CALLERS.ON", 0640});  // there while a call is on, gone after the last
    mildred->Send(kExitKeys);
    ASSERT_TRUE(mildred->WaitForText("Goodbye, Mildred Hexley.")) << mildred->screen().Text();
    mildred->WaitForExit();
  }
  EXPECT_NE(Log().find("Host : Mildred Hexley logged on (ssh from 127.0.0.1)"), std::string::npos)
      << Log();
  for (const Made& made :
       {Made{"SYSTEM.LOG", 0640}, Made{"ssh_host_ed25519_key", 0600}, Made{"USERS.DB", 0600}})
    made_by_owner(made);
  struct stat lock {};
  // Only the owner of the lock file is checked, not its mode.
  ASSERT_EQ(stat((dir_ / "SERVE.LCK").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, kOwner);
}

/// One HTTP GET of path from address; the whole answer.
std::string HttpGet(const ServeSession& server, const std::string& path,
                    const std::string& address = "127.0.0.1", const std::string& head = {}) {
  SocketCaller http(server.http_port(), address);
  // A head passed in replaces the default Host header and does not add to it. An empty head means
  // the default, so a caller that wants no Host at all must pass some other header.
  http.Send("GET " + path + " HTTP/1.1\r\n" + (head.empty() ? "Host: 127.0.0.1\r\n" : head) +
            "Connection: close\r\n\r\n");
  // Connection: close makes the server hang up after the answer, so the close marks its end and no
  // length has to be parsed.
  http.WaitForClose();
  return http.received();
}

TEST_F(ServeTest, SighupReloadsBoardIniAndEndsNoCall) {
  ServeSession server(dir_.path());
  auto mildred = LogOn(server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(mildred->WaitFor(kMenu));
  const char* pages[] = {"/", "/play", "/api/who"};
  // "s Board": Grimbo's Board as HTML and JSON write it; made and kept.
  for (const char* path : pages)
    EXPECT_NE(HttpGet(server, path).find("s Board"), std::string::npos) << path;
  // Refused now and answered with 200 after the reload, so the change in between comes from
  // MetricsAllow alone.
  EXPECT_NE(HttpGet(server, "/metrics", "127.0.0.8").find("HTTP/1.1 403"), std::string::npos);
  Settings(
      "BoardName=The Hexed Board\nMaxCallsPerAddress=1\nTelnetPort=2424\nRloginAllow=127.0.0.9\n"
      "MetricsAllow=127.0.0.8\nNodez=4");
  server.Signal(SIGHUP);
  // The signal is handled in the server's own time, so the checks below must wait for this line or
  // they might still meet the old settings.
  ASSERT_TRUE(server.WaitForLog(
      "BOARD.INI reloaded: MaxCallsPerAddress, BoardName, RloginAllow, MetricsAllow changed; "
      "TelnetPort changed, taken at the next start"))
      << server.log();
  // The three pages were fetched before the reload, so a copy the server kept would show here. The
  // new name has "d Board", so the search for "s Board" matches only the old one.
  for (const char* path : pages) {
    const std::string page = HttpGet(server, path, "127.0.0.3");
    EXPECT_NE(page.find("The Hexed Board"), std::string::npos) << path << "\n" << page;
    EXPECT_EQ(page.find("s Board"), std::string::npos) << path << "\n" << page;
  }
  EXPECT_NE(HttpGet(server, "/metrics", "127.0.0.8").find("HTTP/1.1 200"), std::string::npos);
  EXPECT_TRUE(
      server.WaitForLog("BOARD.INI has keys this board does not know, so they do nothing "
                        "(a typo?): Nodez"));
  // find gives the offset of the tail, which equals the length of the sentence before it only when
  // the warning opens the error output.
  EXPECT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init"}).err.find("(a typo?): Nodez"),
            std::string("grimbo: BOARD.INI has keys this board does not know, so they do nothing ")
                .size());
  SocketCaller second(server.telnet_port());  // Mildred's call is the one of 127.0.0.1
  ASSERT_TRUE(second.WaitForClose());
  EXPECT_EQ(second.received().find("Name: "), std::string::npos) << second.received();
  SocketCaller far(server.rlogin_port());
  far.Send(Handshake("zed-pins", "[GRB]Zed"));
  ASSERT_TRUE(far.WaitForClose());
  EXPECT_EQ(far.received(), "");
  SocketCaller other(server.telnet_port(), "127.0.0.2");
  EXPECT_TRUE(other.WaitFor("The Hexed Board")) << other.received();

  // Put ahead of the earlier lines, so Nodes=0 is the value that counts. It is out of range, and
  // the whole reload is turned down, not just this key.
  Settings("Nodes=0");
  server.Signal(SIGHUP);
  EXPECT_TRUE(server.WaitForLog("BOARD.INI not reloaded, the settings stay as they were:"));
  EXPECT_NE(server.log().find("Nodes must be a whole number from 1 to 255"), std::string::npos);
  mildred->Send(kExitKeys);
  EXPECT_TRUE(mildred->WaitFor("Goodbye, Mildred Hexley.")) << "the call went on throughout";
  // Mildred has said goodbye and this call ends here, so SIGTERM meets a server with no caller
  // left and the exit status is that of a plain stop.
  other.Close();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitForExit(), 0);
}

/// Resident KiB of a process, 0 when it is gone.
long ResidentKib(pid_t pid) {
  // The first two numbers of statm are the total and the resident size, both in pages. With pages
  // of 4096 bytes, 1000 resident pages give 1000 * 4 = 4000 KiB.
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(ServeTest, PasswordChecksWaitTheirTurnInsteadOfTakingTheMemory) {
  constexpr int kCallers = 12;
  ServeSession server(dir_.path());
  std::vector<std::unique_ptr<SocketCaller>> callers;
  for (int i = 0; i < kCallers; ++i)
    callers.push_back(std::make_unique<SocketCaller>(server.telnet_port(),
                                                     "127.0." + std::to_string(30 + i) + ".1"));
  for (auto& caller : callers) {
    ASSERT_TRUE(caller->WaitFor("Name: "));
    caller->Send("Mildred Hexley\r\n");
  }
  // All twelve stand at the prompt before the first guess goes out, so the checks are asked for
  // nearly at once. Sent one by one, they could finish without ever competing.
  for (auto& caller : callers) ASSERT_TRUE(caller->WaitFor("Password: "));
  for (auto& caller : callers) caller->Send("a-guess\r\n");
  // A call hashing holds 64 MiB more than one that waits at Password:. A hash
  // lasts a few tens of milliseconds on a fast machine, so the sampling has a
  // thread of its own and never waits on a caller between looks.
  std::atomic<bool> done{false};
  // Needs no atomic: only the sampler writes it, and the test reads it after the join.
  std::size_t most = 0;
  std::thread sampler([&] {
    // Kept across samples, so a round in which every listed call is hashing still has the size of
    // a waiting call to compare with.
    long least = std::numeric_limits<long>::max();
    std::vector<long> sizes;
    while (!done.load()) {
      sizes.clear();
      // A call can end between the listing and the reading, and then its size is 0. Dropping it
      // matters: a 0 would become least, and calls that only wait could then count as hashing.
      for (const pid_t call : server.Calls())
        if (const long kib = ResidentKib(call); kib > 0) sizes.push_back(kib);
      for (const long kib : sizes) least = std::min(least, kib);
      // 40 MiB lies between a waiting call and one holding 64 MiB more. With least at 8000 KiB the
      // mark is 8000 + 40960 = 48960 KiB, which a hashing call of about 73536 KiB passes well
      // before its memory is full.
      most = std::max<std::size_t>(most, std::count_if(sizes.begin(), sizes.end(), [&](long kib) {
                                     return kib >= least + 40 * 1024;
                                   }));
    }
  });
  int answered = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (answered < kCallers && std::chrono::steady_clock::now() < end) {
    // Counted afresh each round, so a caller answered in an earlier round is not added twice. At 1
    // ms a caller, one round takes about 12 ms at most.
    answered = 0;
    for (auto& caller : callers) answered += caller->WaitFor("Wrong password.", 1ms) ? 1 : 0;
  }
  done = true;
  sampler.join();
  EXPECT_EQ(answered, kCallers) << "every caller's check came, none was refused";
  // Without this, a sampler that saw no hashing at all would pass the upper bound below.
  EXPECT_GT(most, 0u) << "the sampling saw the checks";
  EXPECT_LE(most, CallServer::kMaxHashing);
}

TEST_F(ServeTest, SlowCallersFromManyAddressesCannotLockTheLogonOut) {
  ServeSession server(dir_.path());
  // Callers who sit at Name: and never finish, as a flood of them does.
  std::vector<std::unique_ptr<SocketCaller>> slow;
  // Opens a call and keeps it in slow, since a SocketCaller that went out of scope would give up
  // its slot. Returns whether the greeting came.
  auto sit = [&](const std::string& address) {
    slow.push_back(std::make_unique<SocketCaller>(server.telnet_port(), address));
    return slow.back()->WaitFor("Name: ", 3s);
  };
  // One network: 12 addresses of 127.0.0.0/24, 3 calls each; 8 get a slot.
  int seated = 0;
  for (int i = 0; i < 36; ++i) seated += sit("127.0.0." + std::to_string(2 + i % 12)) ? 1 : 0;
  EXPECT_EQ(seated, static_cast<int>(CallServer::kMaxLogonsPerGroup));
  EXPECT_TRUE(server.WaitForLog("too many callers of 127.0.0.0/24 are logging on"));
  // A few dozen networks fill every slot that is left.
  for (int i = 1; i <= 30; ++i) sit("127.0." + std::to_string(i) + ".1");
  // A real caller is greeted and logs on at once, twice over.
  for (const char* address : {"127.0.99.1", "127.0.98.1"}) {
    SCOPED_TRACE(address);
    SocketCaller caller(server.telnet_port(), address);
    // Neither 127.0.99 nor 127.0.98 has a sitter, so this caller's network holds no slot yet and
    // one must be made for it.
    ASSERT_TRUE(caller.WaitFor("Name: ", 3s)) << caller.received();
    caller.Send("Mildred Hexley\r\n");
    ASSERT_TRUE(caller.WaitFor("Password: ", 3s)) << caller.received();
    caller.Send("hex-and-pins\r\n");
    ASSERT_TRUE(caller.WaitFor(kMenu)) << caller.received();
    caller.Send(kExitKeys);
    ASSERT_TRUE(caller.WaitFor("Goodbye, Mildred Hexley."));
  }
  // The slots made were the crowded network's: its oldest went first.
  EXPECT_TRUE(slow.front()->WaitForClose(1s));
  EXPECT_FALSE(slow.back()->WaitForClose(100ms)) << "the last network's caller still sits";
}

TEST_F(ServeTest, SignUpsPerAddressAreLimited) {
  Settings("SignUpsPerHour=2");
  ServeSession server(dir_.path());
  // Goes through the whole sign-up and returns the text seen. The deduced return type is a plain
  // string, so the text is copied out before caller is destroyed.
  auto sign_up = [&](const std::string& name, const std::string& address) {
    SocketCaller caller(server.telnet_port(), address);
    EXPECT_TRUE(caller.WaitFor("Name: "));
    caller.Send(name + "\r\n");
    EXPECT_TRUE(caller.WaitFor("[Y/n] ")) << caller.received();
    caller.Send("y");
    // Coming up short here is the refusal: no password is asked for, and the text so far holds the
    // reason. Sign-ups that are allowed go on to the menu.
    if (!caller.WaitFor("Password: ", 2s)) return caller.received();
    caller.Send("pins-of-" + name + "\r\n");
    EXPECT_TRUE(caller.WaitFor("Again: "));
    caller.Send("pins-of-" + name + "\r\n");
    EXPECT_TRUE(caller.WaitFor("(Enter for none)"));
    caller.Send("\r\n");
    EXPECT_TRUE(caller.WaitFor(kMenu)) << caller.received();
    return caller.received();
  };
  sign_up("Ann", "127.0.0.5");
  sign_up("Bea", "127.0.0.5");
  EXPECT_NE(sign_up("Cat", "127.0.0.5").find("No more new users from your address for now."),
            std::string::npos);
  sign_up("Dot", "127.0.0.6");  // another address has sign-ups of its own
  UserBase users(dir_.path(), false);
  for (const char* name : {"Ann", "Bea", "Dot"}) EXPECT_TRUE(users.Find(name)) << name;
  EXPECT_FALSE(users.Find("Cat"));
  EXPECT_TRUE(server.WaitForLog("refused a sign-up from 127.0.0.5: it had its 2 this hour"));
}

TEST_F(ServeTest, MetricsAndHealthForTheBoardsOwnMonitoringOnly) {
  Settings("MetricsAllow=127.0.0.8");
  ServeSession server(dir_.path());
  {
    // The block ends this call before the next begins. It leaves one failed logon and one finished
    // call for the figures below.
    auto mildred = LogOn(server, "Mildred Hexley", "a-guess");
    ASSERT_TRUE(mildred->WaitFor("Wrong password."));
  }
  auto mildred = LogOn(server, "Mildred Hexley", "hex-and-pins");
  ASSERT_TRUE(mildred->WaitFor(kMenu));
  const std::string metrics = HttpGet(server, "/metrics");
  EXPECT_NE(metrics.find("HTTP/1.1 200"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
  // Two telnet calls so far, one over and one at the menu, give a total of 2, 1 active and 1 busy
  // node. The line breaks round each sample make it match a whole line, so "grimbo_nodes 4" cannot
  // match a value of 40.
  for (const char* sample :
       {"\ngrimbo_calls_active{protocol=\"telnet\"} 1\n",
        "\ngrimbo_calls_total{protocol=\"telnet\"} 2\n",
        "\ngrimbo_calls_active{protocol=\"web\"} 0\n", "\ngrimbo_logon_failures_total 1\n",
        "\ngrimbo_nodes 4\n", "\ngrimbo_nodes_busy 1\n", "\ngrimbo_curses_placed_total 0\n",
        "\ngrimbo_signups_total 0\n", "\ngrimbo_refused_total{reason=\"locked_out\"} 0\n",
        "# TYPE grimbo_calls_total counter\n"})
    EXPECT_NE(metrics.find(sample), std::string::npos) << sample << metrics;
  const std::string health = HttpGet(server, "/healthz");
  EXPECT_NE(health.find("HTTP/1.1 200"), std::string::npos) << health;
  EXPECT_TRUE(health.ends_with("\r\n\r\nok\n")) << health;
  EXPECT_NE(HttpGet(server, "/metrics", "127.0.0.8").find("HTTP/1.1 200"), std::string::npos);
  for (const char* path : {"/metrics", "/healthz"}) {
    const std::string stranger = HttpGet(server, path, "127.0.0.9");
    EXPECT_NE(stranger.find("HTTP/1.1 403"), std::string::npos) << stranger;
    EXPECT_EQ(stranger.find("grimbo_"), std::string::npos);
  }
  // A USERS.DB that does not open is the board unhealthy, with the reason.
  std::filesystem::rename(dir_ / "USERS.DB", dir_ / "USERS.DB.away");
  // The same running server answered ok a moment ago, so it must look at the file anew for each
  // health request.
  const std::string sick = HttpGet(server, "/healthz");
  EXPECT_NE(sick.find("HTTP/1.1 503"), std::string::npos) << sick;
  EXPECT_NE(sick.find("USERS.DB does not open"), std::string::npos) << sick;
  std::filesystem::rename(dir_ / "USERS.DB.away", dir_ / "USERS.DB");
}

TEST_F(ServeTest, CommandLineMistakesAreSaid) {
  const TempDir empty;
  struct Mistake {
    std::vector<std::string> args;
    const char* said;
  };
  // The second command carries a terminal control sequence. The message must show its escape byte
  // as the four characters \x1B, so that printing the error does not act on the sysop's screen.
  for (const Mistake& m : std::vector<Mistake>{
           {{"--sysdir", dir_.path(), "serv"},
            "grimbo: unknown command \"serv\" (grimbo --help lists the commands)"},
           {{"serv\x1b[2J"}, "unknown command \"serv\\x1B[2J\""},
           {{"--sysdir", empty.path(), "who"}, "is no board: it has no BOARD.INI and no USERS.DB"},
       }) {
    const CommandResult result = RunGrimboCommand(m.args);
    EXPECT_EQ(result.status, 1) << m.said;
    EXPECT_NE(result.err.find(m.said), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(ServeTest, ParallelCallsShareTheLockOutsTenGuesses) {
  ServeSession server(dir_.path());
  // A failed ASSERT in the helper only returns from the helper. This wrapper ends the test as
  // well, since the count below relies on exactly nine failures.
  ASSERT_NO_FATAL_FAILURE(NineWrongPasswords(server));
  int guess = 9;
  // One guess is left; three calls guess at once, and only one is checked.
  std::vector<std::unique_ptr<SocketCaller>> three;
  // All three pass the Name: prompt while one guess is still left. If a guess went out earlier,
  // the lock-out could turn the later callers away at the door and nothing would run in parallel.
  for (int call = 0; call < 3; ++call) {
    three.push_back(std::make_unique<SocketCaller>(server.telnet_port()));
    ASSERT_TRUE(three.back()->WaitFor("Name: ")) << three.back()->received();
    three.back()->Send("Mildred Hexley\r\n");
    ASSERT_TRUE(three.back()->WaitFor("Password: ")) << three.back()->received();
  }
  for (const auto& caller : three) caller->Send("guess-" + std::to_string(guess++) + "\r\n");
  // The caller whose guess is checked makes the tenth failure and so reads the same message as the
  // two whose guesses are not.
  for (const auto& caller : three) {
    ASSERT_TRUE(caller->WaitForClose()) << caller->received();
    EXPECT_NE(caller->received().find("Too many failed logons"), std::string::npos)
        << caller->received();
  }
  const std::string log = Log();
  std::size_t checked = 0;
  // The nine earlier failures and the one checked here make 10. Had each of the three guesses been
  // checked, the log would hold 12.
  for (std::size_t at = 0;
       (at = log.find("a wrong password for Mildred Hexley", at)) != std::string::npos; ++at)
    ++checked;
  EXPECT_EQ(checked, 10u) << log;
}

TEST_F(ServeTest, LockOutsOutliveARestartOfTheServer) {
  Settings("RloginAllow=127.0.0.4");  // the far board, apart from the guesser's address
  auto rlogin = [&](const ServeSession& server, const std::string& password,
                    const std::string& name, const std::string& want) {
    SocketCaller caller(server.rlogin_port(), "127.0.0.4");
    caller.Send(Handshake(password, name));
    EXPECT_TRUE(caller.WaitFor(want)) << name << ": " << caller.received();
  };
  {
    ServeSession server(dir_.path());
    ASSERT_NO_FATAL_FAILURE(NineWrongPasswords(server));
    auto tenth = LogOn(server, "Mildred Hexley", "guess-9");
    ASSERT_TRUE(tenth->WaitForClose());
    rlogin(server, "zed-pins", "[GRB]Zed", kMenu);
    for (int i = 0; i < 10; ++i)
      rlogin(server, "guess-" + std::to_string(i), "[GRB]Zed",
             i < 9 ? "Wrong password." : "Too many failed");
    ASSERT_TRUE(server.WaitForLog("[GRB]Zed is refused for 10 minutes")) << server.log();
    // A clean stop with status 0, and the block then ends, so the second server starts on the same
    // folder with the first one gone.
    server.Signal(SIGTERM);
    ASSERT_EQ(server.WaitForExit(), 0);
  }
  ServeSession server(dir_.path());
  EXPECT_TRUE(server.WaitForLog("2 lock-outs after failed logons still hold from before the start"))
      << server.log();
  // The right password over another protocol than the guesses used: the lock-out of an address
  // holds for SSH as well.
  auto ssh = SshByPassword(server.ssh_port(), "Mildred Hexley", "hex-and-pins", "INFO");
  ssh->WaitForExit();
  EXPECT_NE(ssh->screen().Text().find("Too many failed logons"), std::string::npos)
      << ssh->screen().Text();
  // The first refusal of the minute is logged whole, the rest only summed.
  EXPECT_TRUE(server.WaitForLog("refused an SSH call from 127.0.0.1: the address is locked out"))
      << server.log();
  SocketCaller refused(server.telnet_port());
  ASSERT_TRUE(refused.WaitForClose());
  EXPECT_NE(refused.received().find("Too many failed logons from your address."), std::string::npos)
      << refused.received();
  rlogin(server, "zed-pins", "[GRB]Zed", "Too many failed logons");
  rlogin(server, "ann-pins", "[GRB]Ann", kMenu);  // the board's other callers go on
  auto other = std::make_unique<SocketCaller>(server.telnet_port(), "127.0.0.2");
  EXPECT_TRUE(other->WaitFor("Name: ")) << other->received();
}

TEST_F(ServeTest, AnSshCallerWithoutANetworkPasswordReadsWhy) {
  ServeSession server(dir_.path());
  constexpr const char* kWhy = "You have no password for calls over the network yet; ask the sysop";
  struct Call {
    const char* name;
    const char* password;
    bool told;
  };
  // The fixture gives network passwords to Mildred and Esme only, so Barnaby has none. Mildred has
  // one and merely gets it wrong, and she must not read the advice.
  for (const Call& call :
       {Call{"Barnaby Thorn", "any-pins", true}, Call{"Mildred Hexley", "wrong-pins", false}}) {
    auto ssh = SshByPassword(server.ssh_port(), call.name, call.password, "INFO");
    ssh->WaitForExit();
    const std::string screen = ssh->screen().Text();
    EXPECT_EQ(screen.find(kWhy) != std::string::npos, call.told) << call.name << "\n" << screen;
    EXPECT_NE(screen.find("Permission denied"), std::string::npos) << screen;
  }
}

TEST_F(ServeTest, TheWebAnswersOnlyUnderTheBoardsNamesAndIsNeverFramed) {
  Settings("WebNames=bbs.example.org");
  ServeSession server(dir_.path());
  const std::string port = std::to_string(server.http_port());
  struct Ask {
    std::string path, head;
    const char* status;
  };
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  // The first four rows show that a name matches in any case and with or without the port, and
  // that the loopback names need no setting. In the /ws row Origin agrees with Host, so comparing
  // those two alone would let it through; the name itself has to be refused.
  for (const Ask& a : std::vector<Ask>{
           {"/", "Host: 127.0.0.1:" + port + "\r\n", "HTTP/1.1 200"},
           {"/", "Host: BBS.example.org\r\n", "HTTP/1.1 200"},
           {"/", "Host: localhost:" + port + "\r\n", "HTTP/1.1 200"},
           {"/", "Host: [::1]:" + port + "\r\n", "HTTP/1.1 200"},
           {"/", "Host: rebind.attacker.example:" + port + "\r\n", "HTTP/1.1 421"},
           {"/api/who", "Host: rebind.attacker.example\r\n", "HTTP/1.1 421"},
           {"/", "", "HTTP/1.1 421"},
           {"/ws",
            "Host: rebind.attacker.example\r\nOrigin: http://rebind.attacker.example\r\n" + upgrade,
            "HTTP/1.1 421"},
       }) {
    // An empty head would make HttpGet send its default Host. The filler header keeps Host out of
    // the request, which is what that row asks about.
    const std::string answer =
        HttpGet(server, a.path, "127.0.0.1", a.head.empty() ? "X: y\r\n" : a.head);
    EXPECT_TRUE(answer.starts_with(a.status)) << a.path << " " << a.head << "\n" << answer;
  }
  const std::string page = HttpGet(server, "/");
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'self'; script-src 'self'; "
                      "connect-src 'self';"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("frame-ancestors 'none'\r\n"), std::string::npos);
  EXPECT_NE(page.find("X-Frame-Options: DENY\r\n"), std::string::npos);
}

TEST_F(ServeTest, AtSignUpEnterAloneGoesBackAndCtrlDEndsTheCall) {
  ServeSession server(dir_.path());
  SocketCaller caller(server.telnet_port());
  ASSERT_TRUE(caller.WaitFor("Name: "));
  caller.Send("Zed Newman\r\n");
  ASSERT_TRUE(caller.WaitFor("[Y/n] "));
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor("Password: "));
  // "Name: " is already in the text from the greeting, so the size is noted here to tell new
  // output from old.
  const std::size_t asked = caller.received().size();
  caller.Send("\r\n");
  ASSERT_TRUE(caller.WaitForMore(asked));
  ASSERT_TRUE(caller.WaitFor("Name: ")) << caller.received();
  // The first and the last "Name: " stand at different places, so the prompt was shown a second
  // time.
  EXPECT_NE(caller.received().rfind("Name: "), caller.received().find("Name: ")) << "back at Name:";
  caller.Send("Zed Newman\r\ny\x04");  // typed ahead, each kept for its prompt; Ctrl-D
  EXPECT_TRUE(caller.WaitForClose());
  const std::string& seen = caller.received();
  // Found at two places, so the typed-ahead name and y did reach a second sign-up, and Ctrl-D
  // ended the call at its password prompt.
  EXPECT_NE(seen.find("Choose a password"), seen.rfind("Choose a password")) << seen;
  EXPECT_TRUE(seen.ends_with("Goodbye.\r\n")) << seen;
  // Neither attempt got as far as a password, so no user may be left behind.
  EXPECT_FALSE(UserBase(dir_.path(), false).Find("Zed Newman"));
}

}  // namespace
}  // namespace grimbo::testing
