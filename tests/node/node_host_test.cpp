// NodeHost on a terminal the test scripts and a clock it moves: keys of the
// local terminal, the ways a call ends early, nested modules and their
// handlers, and what is stored in USERS.DB.
#include "node/node_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/curse_record.h"
#include "node/key_decoder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace grimbo {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::TempDir;
using testing::WholeFile;

/// A caller's line on virtual time: keys arrive at given times; when the
/// script is done the caller hangs up, or with hang_up false sits silent.
class FakeTerminal : public Terminal {
 public:
  CallClock::TimePoint now{std::chrono::hours(1)};
  bool local = true;
  // Decides what an empty script means: the next Read fails as a hang-up, or the wait passes in
  // silence.
  bool hang_up = true;
  std::vector<std::string> events;  ///< "write:<bytes>" and "sleep:<ms>"
  // The wait asked for, not the time that passed: a key due sooner ends it early.
  std::vector<milliseconds> waits;  ///< of each Read

  /// A new line: no keys waiting, not gone.
  void Reset() {
    // The clock, local and hang_up keep their values, so a case that depends on them sets them
    // itself.
    input_.clear();
    gone_.clear();
    events.clear();
    waits.clear();
  }
  void TypeAt(milliseconds at, std::string bytes) {
    // The time counts from the moment of this call. Read looks at the front entry alone, so keys
    // have to be queued in the order they are due.
    input_.push_back({now + at, std::move(bytes)});
  }
  void Type(std::string bytes) { TypeAt(0ms, std::move(bytes)); }
  CallClock::Now Clock() {
    return [this] { return now; };
  }

  // False means the line is gone. True with nothing added to bytes means the wait passed, or ended
  // because a key has become due; that key is handed over by the following Read.
  bool Read(std::string& bytes, milliseconds wait) override {
    waits.push_back(wait);
    if (!gone_.empty()) return false;
    if (!input_.empty() && input_.front().at <= now) {
      bytes += input_.front().bytes;
      input_.pop_front();
      return true;
    }
    // The hang-up comes with the first Read after the script, without moving the clock, and stays
    // until Reset.
    if (input_.empty() && hang_up) {
      gone_ = "the caller hung up";
      return false;
    }
    // Time jumps straight to the end of the wait or to the next key, whichever is first, so
    // minutes of waiting cost no real time.
    now = input_.empty() ? now + wait : std::min(now + wait, input_.front().at);
    return true;
  }
  void Write(std::string_view bytes) override { events.push_back("write:" + std::string(bytes)); }
  /// Every byte written, in order.
  std::string Written() const {
    std::string all;
    for (const std::string& e : events)
      if (e.rfind("write:", 0) == 0) all += e.substr(6);
    return all;
  }
  void Sleep(milliseconds time) override {
    // Recorded in the same list as the writes, so a test can check what was sent before a sleep.
    events.push_back("sleep:" + std::to_string(time.count()));
    now += time;
  }
  std::string Gone() const override { return gone_; }
  bool Local() const override { return local; }

 private:
  struct Input {
    CallClock::TimePoint at;
    std::string bytes;
  };
  std::deque<Input> input_;
  std::string gone_;
};

class NodeHostTest : public ::testing::Test {
 protected:
  NodeHostTest() : users_(dir_.path(), true) {
    StoredUser user;
    user.record.name = "Esme Nightshade";
    user.record.terminal_flags = kAnsiTerminalFlag;
    user.record.security_level = 10;
    // Level 10 gets 1000 KB and 60 minutes a day. The row must be there before ApplyDay gives the
    // user the day's share; the 60 is what the tests below count down from.
    users_.SetLimit({10, 1000, 60});
    users_.ApplyDay(user, TodayDate());
    users_.Add(user);
    // Copied after ApplyDay, so both users start the day alike. Added second, this one is the
    // record with index 1.
    StoredUser other = user;
    other.record.name = "Patrick O'Malley";
    other.record.alias = "Paddy";
    users_.Add(other);
  }

  // Starts a new call on node 2 and ends the one before. Without time_left the call gets the
  // minutes stored for the user; with it, that number of minutes.
  NodeHost& Host(std::optional<int> time_left = std::nullopt) {
    CallSetup setup;
    setup.dir = dir_.path();
    setup.node = 2;
    setup.node_count = 4;
    setup.idle_minutes = 5;
    setup.time_left = time_left;
    setup.now = terminal_.Clock();
    // The old call has to go before Find reads the user: emplace would destroy it only after its
    // arguments were evaluated, so the new call could start from a stale copy. It also frees the
    // node's socket path first.
    host_.reset();
    host_.emplace(terminal_, users_, *users_.Find("Esme Nightshade"), setup);
    return *host_;
  }
  StoredUser Stored() { return *users_.Find("Esme Nightshade"); }
  std::string Log() const { return WholeFile(dir_ / "SYSTEM.LOG"); }

  // Members are destroyed from the last to the first, so the host goes while its terminal and user
  // base still exist, and the directory goes after everything that has files in it.
  TempDir dir_;
  UserBase users_;
  FakeTerminal terminal_;
  std::optional<NodeHost> host_;
};

// One typed byte string and what a module gets from it. The source is 1 for a character and 0 for
// a console key, and the hook sees console keys of a local terminal alone, as a code such as
// 0x4800 for cursor up.
struct KeyCase {
  const char* name;
  std::string bytes;
  bool local;
  int hook_takes;                         ///< what the type-6 hook answers; -1: no hook
  std::vector<std::pair<int, int>> keys;  ///< PollKey, then KeySource
  std::vector<int> hooked;                ///< the codes the hook was offered
};

TEST_F(NodeHostTest, TheLocalTerminalsKeysAreTheNodesKeyboard) {
  // clang-format off
  const KeyCase cases[] = {
      {"a character", "x", true, -1, {{'x', 1}}, {}},
      {"cursor up, no hook", "\x1b[A", true, -1, {{kScanUp, 0}}, {}},
      {"cursor up, taken by the hook", "\x1b[A", true, 1, {}, {0x4800}},
      {"Delete, declined by the hook", "\x1b[3~", true, 0, {{kScanDelete, 0}}, {0x5300}},
      {"a character passes the hook by", "y", true, 1, {{'y', 1}}, {}},
      {"a caller's terminal: characters only", "\x1b[A", false, 1, {{27, 1}, {'[', 1}, {'A', 1}}, {}},
      {"ESC alone", "\x1b", true, -1, {{27, 1}}, {}},
      // The terminal speaks UTF-8: a character is one CP437 key.
      {"a UTF-8 character", "\xC3\x9F", true, -1, {{0xE1, 1}}, {}},
      {"a caller's UTF-8 character", "M\xC3\xBC", false, -1, {{'M', 1}, {0x81, 1}}, {}},
      {"a character CP437 lacks", "\xE2\x82\xACx", false, -1, {{'x', 1}}, {}},
      {"a byte of no UTF-8 character", "\xE1", true, -1, {}, {}},
      {"a character cut short", "\xC3y", false, -1, {{'y', 1}}, {}},
  };
  // clang-format on
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.Reset();
    terminal_.local = c.local;
    // With a hang-up, the poll after the last key would end the call instead of answering 0.
    terminal_.hang_up = false;
    NodeHost& host = Host();
    std::vector<int> hooked;
    if (c.hook_takes >= 0)
      host.InstallHandler(kKeyHook, [&hooked, &c](int code) {
        hooked.push_back(code);
        return c.hook_takes;
      });
    terminal_.Type(c.bytes);
    std::vector<std::pair<int, int>> keys;
    // Until the first empty poll: every key was typed at once.
    for (int key = host.PollKey(); key != 0; key = host.PollKey())
      keys.emplace_back(key, host.KeySource());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(hooked, c.hooked);
  }
}

TEST_F(NodeHostTest, AnEmptyPollAnswersAtOnceOnlyTheFirstTime) {
  terminal_.hang_up = false;
  NodeHost& host = Host();
  // The clock moves when a Read waits, so an unchanged time proves that the first empty poll asked
  // for no wait.
  const auto start = terminal_.now;
  EXPECT_EQ(host.PollKey(), 0);
  EXPECT_EQ(terminal_.now, start);
  EXPECT_EQ(host.PollKey(), 0);
  EXPECT_GT(terminal_.now, start) << "a second empty poll waits";
  EXPECT_LE(terminal_.now - start, 50ms);
}

TEST_F(NodeHostTest, AnIdleCallWaitsInOneReadUntilAKeyOrItsNextLimit) {
  using std::chrono::minutes;
  terminal_.hang_up = false;
  {
    // Polls with no look at the clock: a module waiting for a key. After two
    // short waits one read waits for the key typed a minute on.
    NodeHost& host = Host();
    // The fourth read ends at this minute without a byte, since the terminal hands the key over on
    // the read after it; the loop leaves room for that fifth poll.
    terminal_.TypeAt(minutes(1), "k");
    int key = 0;
    for (int i = 0; i < 5 && key == 0; ++i) key = host.PollKey();
    EXPECT_EQ(key, 'k');
    ASSERT_GE(terminal_.waits.size(), 4u);
    EXPECT_EQ(terminal_.waits[0], 0ms);
    EXPECT_EQ(terminal_.waits[1], 20ms);
    EXPECT_EQ(terminal_.waits[2], 20ms);
    // The warning is due at 5 - 1 = 4 minutes from the start, and the two short waits have already
    // used 40 ms of that.
    EXPECT_EQ(terminal_.waits[3], minutes(4) - 40ms)
        << "the idle warning, a minute before the limit 5 minutes from the start";
  }
  {
    // A module that times something between its polls keeps short waits.
    terminal_.Reset();
    NodeHost& host = Host();
    for (int i = 0; i < 6; ++i) {
      // Reading the ticks between polls marks the module as one that times something; one long
      // read would stop it from seeing its ticks change.
      host.TickCount();
      EXPECT_EQ(host.PollKey(), 0);
    }
    EXPECT_EQ(terminal_.waits, (std::vector<milliseconds>{0ms, 20ms, 20ms, 20ms, 20ms, 20ms}));
  }
  {
    // A key wait sleeps to the time left when that comes first, then ends
    // the call, waking only to warn of it and to take each warning away.
    terminal_.Reset();
    NodeHost& host = Host(2);
    EXPECT_THROW(host.InputLine(10, 0), ModuleEnded);
    // The four waits add up to the 2 minutes of the call: a first warning stands for 10 s, 50 s
    // lead to the one with a minute left, that one stands for 10 s, and 50 s lead to the end.
    EXPECT_EQ(terminal_.waits, (std::vector<milliseconds>{10s, 50s, 10s, 50s}))
        << "no wake-up but the warnings' before the limit";
  }
}

struct EndCase {
  const char* name;
  bool hang_up;
  std::optional<int> time_left;
  std::string why;
  int minutes_left;  ///< stored after the call
};

// The stored minutes follow the clock: a hang-up takes no time and leaves 60, five idle minutes
// leave 55, and a call given 2 minutes ends with 0.
TEST_F(NodeHostTest, ACallEndsEarlyOnHangUpIdleAndTimeOut) {
  // clang-format off
  const EndCase cases[] = {
      {"hang-up", true, std::nullopt, "the caller hung up", 60},
      {"idle", false, std::nullopt, "the caller was idle for 5 minutes", 55},
      {"time-out", false, 2, "the time was used up", 0},
  };
  // clang-format on
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.Reset();
    terminal_.hang_up = c.hang_up;
    NodeHost& host = Host(c.time_left);
    int cleanups = 0;
    host.InstallHandler(kCleanup, [&cleanups](int) { return ++cleanups; });
    // An outer module waiting on the Enter wait of a nested one.
    EXPECT_THROW(host.RunMenuFunction(60, "ENTER"), ModuleEnded);
    EXPECT_EQ(cleanups, 1) << "the calling module's clean-up ran";
    // Inside a module the end is thrown as ModuleEnded, so that every module on the way out is
    // left; RunModule, the outermost call, turns it into false. Once ended, the host lets no
    // further module run.
    EXPECT_FALSE(host.RunModule("ENTER", {}));
    EXPECT_EQ(host.ended(), c.why);
    EXPECT_NE(Log().find("Node 2: Host : ENTER ended early: " + c.why), std::string::npos) << Log();
    EXPECT_EQ(Stored().minutes_left, c.minutes_left);
  }
}

TEST_F(NodeHostTest, NestedModulesGetTheirOwnHandlersAndGiveTheCallersBack) {
  terminal_.hang_up = false;
  NodeHost& host = Host();
  int hook_calls = 0;
  // Counts the call and answers 1, which takes the key away from the module.
  host.InstallHandler(kKeyHook, [&hook_calls](int) { return ++hook_calls, 1; });
  host.InstallHandler(kCleanup, [](int) { return 0; });
  // Cursor up would go to the hook if it were still installed; the Enter behind it ends the nested
  // module.
  terminal_.Type("\x1b[A\r");
  host.RunMenuFunction(60, "enter");
  EXPECT_EQ(hook_calls, 0) << "ENTER runs without the calling module's handlers";
  EXPECT_TRUE(host.handler(kCleanup));
  terminal_.Type("\x1b[B");
  // The hook takes the cursor key, so the poll has nothing to give.
  EXPECT_EQ(host.PollKey(), 0);
  EXPECT_EQ(hook_calls, 1) << "the calling module's hook is back";
}

TEST_F(NodeHostTest, AModuleThatWouldStartItselfAgainIsRefused) {
  // GR_STATS runs EnterPEX after its list: GR_STATS V again, without end.
  std::ofstream(dir_ / "GRIMBO.INI") << "EnterPEX=GR_STATS V\n";
  const CurseRecord record = MakeCurseRecord("Patrick O'Malley", "Esme Nightshade", 0);
  std::ofstream(dir_ / "GRIMBO.STF", std::ios::binary) << testing::RecordBytes(record);
  terminal_.hang_up = false;
  NodeHost& host = Host();
  EXPECT_TRUE(host.RunModule("GR_STATS", {"V"}));
  const std::string refused =
      "Host : Menu function 60 refused: \"GR_STATS V\" would start a module that is already running on this "
      "node";
  const std::string log = Log();
  ASSERT_NE(log.find(refused), std::string::npos) << log;
  // The first and the last match are the same place, so the line stands in the log exactly once; a
  // deeper nesting would have logged it again.
  EXPECT_EQ(log.find(refused), log.rfind(refused)) << "refused at the first nesting";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "USERDOES.2")) << "the module ended its own way";

  // Another module may still be started from inside one, and the first
  // module may run again once it has ended.
  std::ofstream(dir_ / "GRIMBO.INI") << "EnterPEX=ENTER\n";
  terminal_.TypeAt(1s, "\r");  // after the keys typed ahead are discarded
  EXPECT_TRUE(host.RunModule("GR_STATS", {"V"}));
  EXPECT_EQ(Log().find(refused), Log().rfind(refused));
}

TEST_F(NodeHostTest, ACallerWithoutAnsiGetsPlainTextOnly) {
  // Clears the ANSI flag in the stored user. It has to come before the host is built, because the
  // host gets the copy that Find returns.
  users_.Change("Esme Nightshade", [](StoredUser& u) { u.record.terminal_flags = 0; });
  for (const Charset charset : {Charset::kUtf8, Charset::kCp437}) {
    SCOPED_TRACE(charset == Charset::kUtf8 ? "utf8" : "cp437");
    terminal_.Reset();
    terminal_.hang_up = false;
    terminal_.TypeAt(1s, "\r");
    CallSetup setup;
    setup.dir = dir_.path();
    setup.render.charset = charset;
    setup.now = terminal_.Clock();
    // Built here and not by Host(), which leaves the charset at its default; this host ends with
    // each round of the loop.
    NodeHost host(terminal_, users_, *users_.Find("Esme Nightshade"), setup);
    host.Printf("\a\fName: ");
    // PutGlyphs takes bytes as characters to show, so ESC and 0x9B must not reach the line raw:
    // they come out as an arrow and a cent sign in UTF-8, or as < and c.
    host.PutGlyphs("A\x1b[2J\x9b");
    // Moving the cursor and setting a colour need escape sequences, so for this caller they must
    // send nothing; the expected text has no trace of them.
    host.GotoXY(40, 10);
    host.SetColour(0x1E);
    EXPECT_TRUE(host.RunModule("GRIMBO", {}));
    const std::string sent = terminal_.Written();
    const std::string name = charset == Charset::kUtf8 ? "A\u2190[2J\u00a2" : "A<[2Jc";
    EXPECT_EQ(sent, "\r\nName: " + name +
                        "\r\nSorry, Grimbo requires an ANSI terminal.\r\nHit [ENTER] to continue");
  }
}

TEST_F(NodeHostTest, AnUnknownModuleIsLoggedAndReturns) {
  NodeHost& host = Host();
  host.RunMenuFunction(60, "FORMAT C:");
  host.RunMenuFunction(60, "");
  // The module name is a known one, so what is refused here is the function number.
  host.RunMenuFunction(61, "GR_STATS V");
  // An unknown name does not end the call, so the answer is still true; false is what RunModule
  // gives for an ended call.
  EXPECT_TRUE(host.RunModule("/bin/sh", {}));
  const std::string log = Log();
  EXPECT_NE(log.find("Host : Unknown module \"FORMAT C:\""), std::string::npos) << log;
  EXPECT_NE(log.find("Host : Unknown module \"\""), std::string::npos) << log;
  EXPECT_NE(log.find("Host : Menu function 61 is not known"), std::string::npos) << log;
  EXPECT_NE(log.find("Host : Unknown module \"/bin/sh\""), std::string::npos) << log;
}

TEST_F(NodeHostTest, ALevelTheLimitsTableLacksGetsTheDefaultRowOnce) {
  // Written before the host starts, so its defaults can fill the row for level 255, which the
  // table with its single row for level 10 lacks.
  std::ofstream(dir_ / "BOARD.INI") << "DefaultKbPerDay=750\nDefaultMinutesPerDay=45\n";
  users_.Change("Esme Nightshade", [](StoredUser& u) { u.record.security_level = 255; });
  NodeHost& host = Host();
  int rows = 0;
  for (const SecurityLimit& row : host.Data().limits)
    if (row.security_level == 255) {
      ++rows;
      EXPECT_EQ(row.kb_per_day, 750);
      EXPECT_EQ(row.minutes_per_day, 45);
    }
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(users_.Limits().size(), 1u) << "the table itself is left as it is";
  const std::string log = Log();
  const std::string line =
      "Host : Security level 255 has no row in the limits table; the default of 750 KB and 45 minutes "
      "a day stands in";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // One Enter for each of the two runs below; both belong to the same call, so the line about the
  // missing row must not come again.
  terminal_.Type("\r\r");
  host.RunModule("ENTER", {});
  host.RunModule("ENTER", {});
  EXPECT_EQ(Log().find(line), Log().rfind(line)) << "once per call";

  // A level the table holds gets no second row and no log line.
  users_.Change("Esme Nightshade", [](StoredUser& u) { u.record.security_level = 10; });
  NodeHost& known = Host();
  EXPECT_EQ(known.Data().limits.size(), 1u);
  // The log still holds the first call's line about level 255, so the search names the level.
  EXPECT_EQ(Log().find("Security level 10"), std::string::npos);
}

TEST_F(NodeHostTest, TheLimitsAndAFilledAliasAreStored) {
  NodeHost& host = Host();
  host.AdjustTime(-8);
  host.Data().user.kb_downloaded_today += 200;
  // Stores the minutes and the kilobytes at once, while the call goes on: 60 - 8 = 52.
  host.UserLimitsChanged();
  EXPECT_EQ(Stored().minutes_left, 52);
  EXPECT_EQ(Stored().record.kb_downloaded_today, 200);

  // Changed in the host's own data alone. Neither this nor the next two minutes are stored until
  // the module ends, which then leaves 52 - 2 = 50.
  host.Data().user.alias = "Esme Nightshade";
  host.AdjustTime(-2);
  terminal_.Type("\r");
  EXPECT_TRUE(host.RunModule("ENTER", {}));
  EXPECT_EQ(Stored().minutes_left, 50);
  EXPECT_EQ(Stored().record.alias, "Esme Nightshade");
}

TEST_F(NodeHostTest, ACommitStoresTheLimitsWithItsMarkOrNothingAtAll) {
  NodeHost& host = Host();
  host.AdjustTime(-8);
  host.Data().user.kb_downloaded_today += 200;
  // The mark goes in together with the limits, so a mark found later proves that these limits were
  // stored too.
  ASSERT_EQ(host.CommitLimits({"T1", 3}), StoreResult::kStored);
  EXPECT_EQ(Stored().minutes_left, 52);
  EXPECT_EQ(Stored().record.kb_downloaded_today, 200);
  std::vector<std::int64_t> marks;
  ASSERT_TRUE(host.ReadMarks("T1", marks));
  EXPECT_EQ(marks, (std::vector<std::int64_t>{3}));

  // Another node holds USERS.DB: neither the limits nor the mark go in.
  UserBase other(dir_.path(), false);
  // Keeps the commit's wait for the lock short, as the other holder cannot let go before the
  // commit returns.
  users_.SetBusyTimeout(50);
  // Starts as the wrong answer, so the check below fails if the callback does not run.
  StoreResult stored = StoreResult::kStored;
  // The callback runs inside the other connection's change, while that one holds the file; the
  // commit from here meets the lock.
  other.Change("Esme Nightshade", [&](StoredUser&) {
    host.AdjustTime(-5);
    stored = host.CommitLimits({"T2", 0});
  });
  // A busy store wrote nothing: no I/O failure, nothing that can come back.
  EXPECT_EQ(stored, StoreResult::kFailed);
  EXPECT_NE(Log().find("Host : Cannot store the limits: "), std::string::npos);
  EXPECT_NE(Log().find("stayed locked by another node"), std::string::npos);
  // The five minutes are off in the host's memory, but the file still has what the first commit
  // stored.
  EXPECT_EQ(Stored().minutes_left, 52);
  // The vector still holds the 3 from the first mark, so finding it empty also shows that
  // ReadMarks replaces what was there.
  ASSERT_TRUE(host.ReadMarks("T2", marks));
  EXPECT_TRUE(marks.empty());
}

TEST_F(NodeHostTest, TheHostDataDescribeTheCallAndTheBoard) {
  NodeHost& host = Host(30);
  const HostData& data = host.Data();
  EXPECT_EQ(data.user.name, "Esme Nightshade");
  EXPECT_EQ(data.user_count, 2);
  EXPECT_EQ(data.node, 2);
  EXPECT_EQ(data.node_count, 4);
  EXPECT_EQ(data.system_path, dir_.path() + "/");
  ASSERT_EQ(data.limits.size(), 1u);
  EXPECT_EQ(data.limits[0].kb_per_day, 1000);
  EXPECT_EQ(host.TimeLeft(), 30);
  UserRecord record;
  // Records count from 0: index 1 is the second user, and with two users index 2 is past the end
  // and answers false.
  ASSERT_TRUE(host.ReadUserRecord(record, 1));
  EXPECT_EQ(record.alias, "Paddy");
  EXPECT_FALSE(host.ReadUserRecord(record, 2));
}

TEST_F(NodeHostTest, PauseShowsTheScreenThenSleeps) {
  NodeHost& host = Host();
  host.PutString("Hi");
  host.Pause(500);
  // Two events in this order show that the text went out before the sleep; otherwise the caller
  // would look at the old screen during the pause.
  ASSERT_EQ(terminal_.events.size(), 2u);
  EXPECT_NE(terminal_.events[0].find("Hi"), std::string::npos);
  EXPECT_EQ(terminal_.events[1], "sleep:500");
  const std::uint32_t ticks = host.TickCount();
  // Nine whole tick lengths make a difference of 9 wherever in a tick the clock stands.
  terminal_.now += 54925us * 9;
  EXPECT_EQ(host.TickCount() - ticks, 9u);
}

namespace sysop {

/// Row 25 as the caller saw it change: each write replayed on a terminal,
/// the row's text noted whenever it changed (blanks around it cut).
std::vector<std::string> BottomRowHistory(const FakeTerminal& terminal) {
  grimbo::testing::VtermScreen screen;
  // Starts with an empty row, so a screen that is still blank at the bottom adds no entry. Later
  // entries are added on change alone, and writes elsewhere on the screen leave no mark.
  std::vector<std::string> rows{""};
  for (const std::string& e : terminal.events) {
    if (e.rfind("write:", 0) != 0) continue;
    screen.Feed(std::string_view(e).substr(6));
    std::string row = screen.RowText(25);
    // On a row of blanks the search finds nothing, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    row.erase(0, row.find_first_not_of(' ') == std::string::npos ? row.size()
                                                                 : row.find_first_not_of(' '));
    if (row != rows.back()) rows.push_back(row);
  }
  return rows;
}

constexpr const char* kIdleWarning = "Are you still there? Press a key, or the call ends in 60 s.";

}  // namespace sysop

TEST_F(NodeHostTest, TheCallerIsWarnedBeforeTheIdleLimitAndAKeyClearsIt) {
  terminal_.hang_up = false;
  // The first warning comes at 4:00 and this key takes it away. The idle time then runs from 4:30,
  // which puts the second warning at 8:30 and the end at 9:30.
  terminal_.TypeAt(4min + 30s, "x");  // not Enter: the wait goes on
  NodeHost& host = Host();
  EXPECT_FALSE(host.RunModule("ENTER", {}));
  EXPECT_EQ(host.ended(), "the caller was idle for 5 minutes");
  const std::vector<std::string> expected = {"", sysop::kIdleWarning, "", sysop::kIdleWarning,
                                             "You were idle for 5 minutes. The call has ended."};
  EXPECT_EQ(sysop::BottomRowHistory(terminal_), expected);
  EXPECT_EQ(terminal_.now, CallClock::TimePoint(1h + 9min + 30s)) << "the key restarted the wait";
}

TEST_F(NodeHostTest, TheCallerIsWarnedAtFiveAndOneMinutesLeft) {
  terminal_.hang_up = false;
  // Keys two minutes apart keep the idle warning, due after four, off row 25. With 6 minutes in
  // the call, the two warnings fall at 1:00 and 5:00.
  for (auto at : {2min, 4min, 6min}) terminal_.TypeAt(at, "x");  // never idle
  NodeHost& host = Host(6);
  EXPECT_FALSE(host.RunModule("ENTER", {}));
  EXPECT_EQ(host.ended(), "the time was used up");
  const std::vector<std::string> expected = {
      "", "You have 5 minutes left in this call.",
      "", "You have 1 minute left in this call.",
      "", "Your time for today is used up. The call has ended."};
  EXPECT_EQ(sysop::BottomRowHistory(terminal_), expected);
}

// On a plain terminal a warning cannot be taken back, so it scrolls by as a line and its removal
// sends nothing. The histories match those of the two tests before, without the empty rows in
// between.
TEST_F(NodeHostTest, ACallerWithoutAnsiReadsEachWarningAndTheReasonAsALine) {
  struct PlainCase {
    const char* name;
    std::vector<milliseconds> keys;  ///< "x" typed at each
    std::optional<int> time_left;
    std::vector<std::string> lines;  ///< after the prompt, each as CR LF, text, CR LF
  };
  const std::string idle = sysop::kIdleWarning;
  const PlainCase cases[] = {
      {"idle",
       {4min + 30s},
       std::nullopt,
       {idle, idle, "You were idle for 5 minutes. The call has ended."}},
      {"time-out",
       {2min, 4min, 6min},
       6,
       {"You have 5 minutes left in this call.", "You have 1 minute left in this call.",
        "Your time for today is used up. The call has ended."}},
  };
  users_.Change("Esme Nightshade", [](StoredUser& u) { u.record.terminal_flags = 0; });
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.Reset();
    terminal_.hang_up = false;
    for (milliseconds at : c.keys) terminal_.TypeAt(at, "x");
    NodeHost& host = Host(c.time_left);
    EXPECT_FALSE(host.RunModule("ENTER", {}));
    const std::string sent = terminal_.Written();
    // Finds the first line break after the prompt's last word; everything from there on must be
    // the warnings and the reason, byte for byte.
    const std::size_t prompt_end = sent.find("\r\n", sent.find("continue"));
    ASSERT_NE(prompt_end, std::string::npos) << sent;
    std::string expected;
    for (const std::string& line : c.lines) expected += "\r\n" + line + "\r\n";
    EXPECT_EQ(sent.substr(prompt_end), expected) << "no escape sequence, nothing twice";
  }
}

TEST_F(NodeHostTest, TheSysopsLineStaysAFewSecondsAndTheRowComesBack) {
  terminal_.hang_up = false;
  // Enter ends the input line well after the note was shown, which leaves time for the note to go
  // and the row to be put back.
  terminal_.TypeAt(10s, "\r");
  NodeHost& host = Host();
  host.Printf("\f");
  host.GotoXY(1, 25);
  host.SetColour(0x0E);
  host.Printf("the module's own row");  // what the note covers and gives back
  host.GotoXY(1, 1);
  CallChannelClient sysop(dir_.path(), 2);
  // The escape sequence in the text must do nothing: row 25 shows ESC as an arrow, and the log
  // spells it as \x1B.
  ASSERT_TRUE(sysop.Send(ChannelAsk::kSay, "Supper at \x1b[2J eight"));
  EXPECT_EQ(host.InputLine(10, 0), "");
  // A reply's first byte says what kind it is; here it reports the request as done.
  EXPECT_EQ(sysop.Reply(true, 1s)[0], static_cast<char>(ChannelAsk::kDone));
  host_.reset();  // the last frame
  const std::vector<std::string> expected = {"", "the module's own row", "Supper at ←[2J eight",
                                             "the module's own row"};
  EXPECT_EQ(sysop::BottomRowHistory(terminal_), expected);

  grimbo::testing::VtermScreen screen;
  screen.Feed(terminal_.Written());
  // The row's text has 20 characters, and their colour has to come back with them, not just the
  // letters.
  for (int c = 1; c <= 20; ++c) EXPECT_EQ(screen.At(c, 25).attr, 0x0E) << "column " << c;
  EXPECT_NE(Log().find("Node 2: Host : The sysop told Esme Nightshade: Supper at \\x1B[2J eight"),
            std::string::npos)
      << Log();
}

TEST_F(NodeHostTest, AKickEndsTheCallTheOrdinaryWayWithTheReasonOnTheScreen) {
  struct KickCase {
    const char* name;
    std::string reason;  ///< as sent, CP437
    std::string shown;   ///< as read on row 25
  };
  // The reason travels in CP437, where byte 0x01 is a smiling face, so it has to be translated for
  // the caller's terminal. An empty reason gets the usual words.
  const KickCase cases[] = {
      {"a reason", "Off to bed, \x01 dear", "Off to bed, ☺ dear"},
      {"the usual words", "", "The sysop has ended your call."},
  };
  for (const KickCase& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.Reset();
    terminal_.hang_up = false;
    NodeHost& host = Host();
    int cleanups = 0;
    host.InstallHandler(kCleanup, [&cleanups](int) { return ++cleanups; });
    CallChannelClient sysop(dir_.path(), 2);
    // The request waits in the socket until the nested module waits for a key, which is where the
    // host looks at its channel.
    ASSERT_TRUE(sysop.Send(ChannelAsk::kKick, c.reason));
    const auto start = terminal_.now;
    EXPECT_THROW(host.RunMenuFunction(60, "ENTER"), ModuleEnded);
    EXPECT_EQ(cleanups, 1);
    EXPECT_FALSE(host.RunModule("ENTER", {}));
    EXPECT_EQ(host.ended(), "the sysop ended the call");
    // The virtual clock hardly moves, so the kick did not wait for an idle or time limit; that is
    // also why all 60 minutes are left in the store.
    EXPECT_LT(terminal_.now - start, 1s);
    EXPECT_EQ(sysop::BottomRowHistory(terminal_).back(), c.shown);
    EXPECT_NE(Log().find("Node 2: Host : The sysop ends the call of Esme Nightshade: "),
              std::string::npos)
        << Log();
    EXPECT_EQ(Stored().minutes_left, 60) << "the limits were stored";
    // Destroying the host closes its end of the channel and removes the socket file, which the
    // next two checks look for.
    host_.reset();
    EXPECT_TRUE(sysop.WaitClosed(1s)) << "the channel closes with the call";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "NODE.2.CTL"));
  }
}

TEST_F(NodeHostTest, TheSpySeesTheScreenAsTheCallerDoesAndTypesOnlyWhenAsked) {
  terminal_.hang_up = false;
  NodeHost& host = Host();
  host.Printf("\fName: ");
  CallChannelClient sysop(dir_.path(), 2);
  ASSERT_TRUE(sysop.Send(ChannelAsk::kScreen, ""));
  // Both requests are queued before the host serves either. The keys then reach the input line as
  // if the caller had typed them, and the Enter among them ends it.
  ASSERT_TRUE(sysop.Send(ChannelAsk::kKeys, "Esme\r"));
  EXPECT_EQ(host.InputLine(25, 0), "Esme");
  const std::string reply = sysop.Reply(true, 1s);
  ASSERT_EQ(reply[0], static_cast<char>(ChannelAsk::kScreen));
  ScreenModel seen;
  // The first byte is the reply's kind and not part of the encoded screen, so it is cut off before
  // decoding.
  ASSERT_TRUE(DecodeScreen(std::string_view(reply).substr(1), seen));
  EXPECT_EQ(seen.Text(1, 1, 6), "Name: ");
  // The six characters of the prompt leave the cursor in column 7, so the picture was taken before
  // the sysop's keys were echoed.
  EXPECT_EQ(seen.column(), 7);
  EXPECT_EQ(seen.row(), 1);
  EXPECT_NE(Log().find("Host : The sysop types into the call of Esme Nightshade"),
            std::string::npos);
}

}  // namespace
}  // namespace grimbo
