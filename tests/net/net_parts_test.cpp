// The parts of grimbo serve that need no network: listen addresses, the
// terminal type's charset, node allocation, the per-address guard, the caps
// of open connections and the descriptors behind them, the refusal log, the
// RLogin handshake and the logon's line input.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include "net/address_guard.h"
#include "net/call_protocol.h"
#include "net/connection_gate.h"
#include "net/descriptor_budget.h"
#include "net/listen_address.h"
#include "net/listener.h"
#include "net/logon_dialog.h"
#include "net/node_table.h"
#include "net/refusal_log.h"
#include "net/rlogin_handshake.h"
#include "net/terminal_type.h"

namespace grimbo {
namespace {

using namespace std::chrono_literals;

TEST(ListenAddressTest, Forms) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    unsigned short port;
  } cases[] = {
      {"2323", true, "0.0.0.0", 2323},
      {"127.0.0.1:5513", true, "127.0.0.1", 5513},
      {"[::1]:2222", true, "::1", 2222},
      {"0", true, "0.0.0.0", 0},
      {"", false, "", 0},
      {"65536", false, "", 0},
      {"::1:22", false, "", 0},
      {":22", false, "", 0},
      {"host:", false, "", 0},
      {"12ab", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ListenAddress> at = ParseListenAddress(c.text);
    ASSERT_EQ(at.has_value(), c.ok);
    // A refused text has no value to look into; the host and port of its row are only fillers.
    if (!c.ok) continue;
    EXPECT_EQ(at->host, c.host);
    EXPECT_EQ(at->port, c.port);
  }
  // Blanks, tabs and commas all separate addresses, and the empty items between or after commas
  // are dropped.
  EXPECT_EQ(AddressList(" 127.0.0.1, 192.0.2.7\t::1,,"),
            (std::vector<std::string>{"127.0.0.1", "192.0.2.7", "::1"}));
}

// Names match in any case, and a speed after a slash is ignored: "ansi/38400" counts as "ansi".
// The name must match beyond a prefix, so "ansiterm" falls to UTF-8 like other unknown names. An
// empty type gets kCp437, not kCp437Bbs.
TEST(TerminalTypeTest, BbsTerminalsGetCp437AndUnixTerminalsUtf8) {
  struct Case {
    const char* type;
    Charset charset;
  } cases[] = {
      {"", Charset::kCp437},
      {"ANSI", Charset::kCp437Bbs},
      {"ansi-bbs", Charset::kCp437Bbs},
      {"PCANSI", Charset::kCp437Bbs},
      {"SyncTERM", Charset::kCp437Bbs},
      {"cterm", Charset::kCp437Bbs},
      {"scoansi", Charset::kCp437Bbs},
      {"ansi/38400", Charset::kCp437Bbs},
      {"xterm", Charset::kUtf8},
      {"XTERM-256COLOR", Charset::kUtf8},
      {"linux", Charset::kUtf8},
      {"screen", Charset::kUtf8},
      {"tmux-256color", Charset::kUtf8},
      {"vt100", Charset::kUtf8},
      {"xterm/9600", Charset::kUtf8},
      {"ansiterm", Charset::kUtf8},
  };
  for (const Case& c : cases) EXPECT_EQ(CharsetOfTerminal(c.type), c.charset) << c.type;
}

// Nodes count from 1, which leaves 0 free to mean that none was to be had.
TEST(NodeTableTest, TheLowestFreeNodeAndNoneWhenFull) {
  NodeTable nodes(3);
  EXPECT_EQ(nodes.Take(), 1);
  EXPECT_EQ(nodes.Take(), 2);
  EXPECT_EQ(nodes.Take(), 3);
  EXPECT_FALSE(nodes.AnyFree());
  EXPECT_EQ(nodes.Take(), 0);
  nodes.Free(2);
  nodes.Free(7);  // out of range: let be
  EXPECT_EQ(nodes.Take(), 2);
  // 3 is freed before 1, so a table that reused nodes in the order they were freed would give 3
  // here.
  nodes.Free(3);
  nodes.Free(1);
  EXPECT_EQ(nodes.Take(), 1);
}

// The test passes its own times in, so the windows go by without any waiting.
TEST(AddressGuardTest, CallsPerAddressAndTheLockOutWindow) {
  AddressGuard guard(2);
  const auto t0 = AddressGuard::Clock::time_point{} + std::chrono::hours(1);
  guard.CallStarted("a");
  EXPECT_FALSE(guard.Full("a"));
  guard.CallStarted("a");
  EXPECT_TRUE(guard.Full("a"));
  EXPECT_FALSE(guard.Full("b"));
  guard.CallEnded("a");
  EXPECT_FALSE(guard.Full("a"));

  // Nine failures spread so that the first has left the window: no lock.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(guard.Failed("a", t0 + std::chrono::minutes(i)));
  // A failure exactly ten minutes old no longer counts: those at minutes 1 to 8 and this one make
  // nine, one short of the lock.
  EXPECT_FALSE(guard.Failed("a", t0 + std::chrono::minutes(10)));  // the first is 10 min old
  EXPECT_FALSE(guard.LockedOut("a", t0 + std::chrono::minutes(10)));
  // The tenth within ten minutes locks the address for ten minutes.
  EXPECT_TRUE(guard.Failed("a", t0 + std::chrono::minutes(10) + 30s));
  EXPECT_TRUE(guard.LockedOut("a", t0 + std::chrono::minutes(15)));
  EXPECT_FALSE(guard.LockedOut("b", t0 + std::chrono::minutes(15)));
  // The lock came at 10:30 and runs ten minutes, its end not included: 20:29 is still locked,
  // 20:30 is free.
  EXPECT_TRUE(guard.LockedOut("a", t0 + std::chrono::minutes(20) + 29s));
  EXPECT_FALSE(guard.LockedOut("a", t0 + std::chrono::minutes(20) + 30s));
}

// The gate takes five connections in all and two from one address. A ticket holds its place for as
// long as it lives, so held decides what counts as open.
TEST(ConnectionGateTest, CapsPerAddressAndInAllUntilTicketsAreGivenBack) {
  ConnectionGate gate(5, 2);
  std::vector<GateTicket> held;
  for (const char* address : {"a", "a", "b", "b", "c"}) {
    auto ticket = gate.Admit(address);
    ASSERT_TRUE(ticket) << address;
    held.push_back(std::move(*ticket));
  }
  EXPECT_FALSE(gate.Admit("d")) << "the total is reached";
  held.pop_back();  // c's closes
  // Four of five places are taken now, so only the cap per address can refuse this one.
  EXPECT_FALSE(gate.Admit("a")) << "a has its most";
  auto d = gate.Admit("d");
  ASSERT_TRUE(d);
  EXPECT_EQ(gate.open(), 5u);
  // A ticket moved on keeps its place once; given back, it is free again.
  GateTicket moved = std::move(*d);
  // This destroys the ticket that was moved from, which must not give back the place that moved
  // now holds.
  d.reset();
  EXPECT_EQ(gate.open(), 5u);
  moved.Release();
  // A second Release does nothing; if it counted, open() would be 3 below.
  moved.Release();
  EXPECT_EQ(gate.open(), 4u);
  // One of a's two tickets goes. Erasing at the front shifts the later ones down by move
  // assignment, which must neither lose nor double a place.
  held.erase(held.begin());
  EXPECT_TRUE(gate.Admit("a"));
}

TEST(DescriptorBudgetTest, WhatIsLeftAfterTheCallsCapsTheConnections) {
  struct Case {
    std::size_t limit;
    int nodes;
    std::size_t open;
  };
  // clang-format off
  const Case cases[] = {
      {1 << 20, 255, ConnectionGate::kTotal},  // a generous limit: the gate's own total
      {2048, 255, ConnectionGate::kTotal},     // what the unit file gives
      {256, 2, 256 - kServerDescriptors - kDescriptorsPerCall * (2 + 32)},
      {64, 4, kFewestConnections},             // too few for the calls: a handful still
  };
  // clang-format on
  for (const Case& c : cases) {
    // For a limit of 256 and 2 nodes, 2 + 32 calls are provided for at kDescriptorsPerCall each,
    // plus kServerDescriptors; connections get the rest.
    const DescriptorBudget budget = PlanDescriptors(c.limit, c.nodes, 32);
    EXPECT_EQ(budget.open_connections, c.open) << c.limit;
    // At the floor of kFewestConnections the sum may exceed the limit, so the fit is checked only
    // above it.
    if (c.open > kFewestConnections) {
      EXPECT_LE(budget.kept + budget.open_connections, c.limit);
    }
  }
}

TEST(RefusalLogTest, TheFirstIsLoggedTheRestSummed) {
  boost::asio::io_context io;
  std::vector<std::string> lines;
  // io is never run, so nothing scheduled on it can fire: the summary below comes from Stop
  // itself. lines is declared before log because the callback refers to it.
  RefusalLog log(io, [&lines](std::string_view line) { lines.emplace_back(line); });
  for (int i = 0; i < 100; ++i) log.Refused("refused " + std::to_string(i));
  EXPECT_EQ(lines, std::vector<std::string>{"refused 0"});
  log.Stop();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "Host : refused 99 more connections in the last minute, not logged one by one");
  // Nothing counted: nothing more to say.
  log.Stop();
  // The first Stop cleared the count, so the second has nothing to sum up.
  EXPECT_EQ(lines.size(), 2u);
}

// The bytes are a NUL, then the caller's own user name, the name wanted here and the terminal,
// each ended by a NUL. Input that merely stops early is incomplete; a missing first NUL, an empty
// second name or 300 bytes with no end is bad at once.
TEST(RloginHandshakeTest, Fields) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    HandshakeState state;
    const char* user;
    const char* terminal;
    const char* module;
    // Bytes taken, with the last NUL: 1 + 4 + 9 + 15 = 29 in the first row. In the second, 21
    // leaves "typed" over as the caller's first keys.
    std::size_t used;
  } cases[] = {
      {"\0far\0[GRB]Zed\0ansi-bbs/38400\0"s, HandshakeState::kComplete, "[GRB]Zed", "ansi-bbs", "",
       29},
      {"\0far\0Zed\0xtrn=GRIMBO\0typed"s, HandshakeState::kComplete, "Zed", "", "GRIMBO", 21},
      {"\0\0Zed\0\0"s, HandshakeState::kComplete, "Zed", "", "", 7},
      {"\0far\0Zed\0ansi"s, HandshakeState::kIncomplete, "", "", "", 0},
      {""s, HandshakeState::kIncomplete, "", "", "", 0},
      {"Zed\0"s, HandshakeState::kBad, "", "", "", 0},
      {"\0far\0\0ansi\0"s, HandshakeState::kBad, "", "", "", 0},
      {"\0"s + std::string(300, 'x'), HandshakeState::kBad, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const HandshakeResult r = ParseRloginHandshake(c.bytes);
    EXPECT_EQ(r.state, c.state);
    if (c.state != HandshakeState::kComplete) continue;
    EXPECT_EQ(r.handshake.server_user, c.user);
    EXPECT_EQ(r.handshake.terminal_type, c.terminal);
    EXPECT_EQ(r.handshake.module, c.module);
    EXPECT_EQ(r.used, c.used);
  }
}

/// A caller's line that types scripted bursts and keeps what is written.
class ScriptedLine : public Terminal {
 public:
  explicit ScriptedLine(std::deque<std::string> bursts) : bursts_(std::move(bursts)) {}
  bool Read(std::string& bytes, std::chrono::milliseconds) override {
    // True with no bytes means the line is up but silent, which lets a test reach the idle goodbye
    // without a hang-up.
    if (bursts_.empty()) return true;  // nothing typed
    // One burst for each Read, so a split in the script is a split the reader has to cope with.
    bytes += bursts_.front();
    bursts_.pop_front();
    return true;
  }
  void Write(std::string_view bytes) override { written += bytes; }
  void Sleep(std::chrono::milliseconds) override {}
  std::string Gone() const override { return {}; }
  bool Local() const override { return false; }
  std::string written;

 private:
  std::deque<std::string> bursts_;
};

TEST(CallerInputTest, LinesKeysAndEchoes) {
  using namespace std::string_literals;
  struct Case {
    std::deque<std::string> bursts;
    bool secret;
    // No value means that the time ran out; an empty string is an Enter on an empty line.
    std::optional<std::string> line;
    // Erasing a character echoes back, blank, back. After "Zed" four DELs echo only three of
    // these, as the fourth finds nothing to erase. A secret echoes one star for each character.
    std::string echo;
  } cases[] = {
      {{"Zed\r"}, false, "Zed", "Zed"},
      {{"Ze", "d\r\n"}, false, "Zed", "Zed"},
      {{"Zex\b",
        "d\x7f"
        "d\r"},
       false,
       "Zed",
       "Zex\b \bd\b \bd"},
      {{"\x1b[AZ\x1bOBed\r"}, false, "Zed", "Zed"},  // cursor keys dropped
      {{"Z\x01"
        "ed\x7f\x7f\x7f\x7f\r"},
       false,
       "",
       "Zed\b \b\b \b\b \b"},
      {{"pa\xffss\r"s}, true, "pa\xffss"s, "*****"},
      {{"\n"}, false, "", ""},  // LF alone is an Enter
      {{"toolongname\r"}, false, "tool", "tool"},
      {{"Ze"}, false, std::nullopt, "Ze\r\nNothing typed for a while; goodbye.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bursts.front()));
    ScriptedLine line(c.bursts);
    CallerInput input(line);
    // The limit is 25 characters, except 4 for the row whose echo is "tool": there the rest of
    // "toolongname" is neither kept nor echoed.
    EXPECT_EQ(input.Line(c.secret, 4 + 21 * (c.secret || c.echo != "tool"), 50ms), c.line);
    EXPECT_EQ(line.written, c.echo);
  }
  // CR LF split across two answers is one Enter; the LF does not end the next line.
  ScriptedLine line({"Zed\r", "\nY"});
  // One CallerInput must serve both calls, since it remembers that the last Enter was a CR.
  CallerInput input(line);
  EXPECT_EQ(input.Line(false, 25, 50ms), "Zed");
  EXPECT_EQ(input.Key(50ms), 'Y');
}

// Going through the table both ways shows that no two protocols share a name. Names match exactly,
// so "Telnet" with a capital is unknown.
TEST(CallProtocolTest, EveryNameGivesItsProtocolBack) {
  for (const CallProtocolName& p : kCallProtocols) {
    EXPECT_EQ(ProtocolName(p.protocol), p.name);
    EXPECT_EQ(ProtocolNamed(p.name), p.protocol) << p.name;
  }
  EXPECT_EQ(ProtocolNamed("plain"), std::nullopt);
  EXPECT_EQ(ProtocolNamed("Telnet"), std::nullopt);
  // What the log's sentences say: "refused an SSH call from ...".
  EXPECT_EQ(ProtocolInText(CallProtocol::kTelnet), "a telnet");
  EXPECT_EQ(ProtocolInText(CallProtocol::kSsh), "an SSH");
  EXPECT_EQ(ProtocolInText(CallProtocol::kRlogin), "an RLogin");
  EXPECT_EQ(ProtocolInText(CallProtocol::kWeb), "a web");
}

// The longest name is 25 bytes: x and 24 digits pass, one more digit fails. "new" is refused in
// any case, as are blanks alone, control bytes, 0x7F, 0xB3 and 0xFF, while CP437 letters such as
// 0x81 pass.
TEST(NetworkNameTest, Rules) {
  for (const char* good : {"Zed", "[GRB]Zed", "Esme Nightshade", "a", "x123456789012345678901234",
                           "J\x81rgen M\x81ller",
                           "Ren\x82"
                           "e",
                           "\xE0\xE1"})
    EXPECT_TRUE(IsNetworkName(good)) << good;
  for (const char* bad : {"", "   ", "new", "NEW", "x1234567890123456789012345",
                          "Ze\x1b"
                          "d",
                          "Z\xb3", "Z\x1b", "Z\x7f", "Z\xff",
                          "x\x81"
                          "234567890123456789012345"})
    EXPECT_FALSE(IsNetworkName(bad)) << bad;
}

}  // namespace
}  // namespace grimbo
