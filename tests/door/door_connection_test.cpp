// The door's line: cursor-position reports vanish, every other byte (cursor
// keys included) passes as the caller's character, in order, and a sequence
// cut off is let go after a short hold; the end of a call takes the line's
// restore bytes through it.
#include "door/door_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "line/fd_line.h"
#include "tests/door/scripted_line.h"

namespace grimbo {
namespace {

// Checks what the caller's bytes turn into on their way through the door. ReplyFilter is fed
// chunks directly, then DoorConnection is read over a scripted line with a clock the test moves by
// hand, so that no test has to sleep. The last test uses a real socket pair, since it is about
// what is still sent when the objects are destroyed.
struct FilterCase {
  const char* what;
  std::vector<std::string> chunks;
  std::string out;
};

TEST(ReplyFilter, TakesOutCursorReportsOnly) {
  // clang-format off
  const FilterCase cases[] = {
      {"plain keys", {"abc\r"}, "abc\r"},
      {"a report", {"\x1b[12;40R"}, ""},
      {"a report between keys", {"a\x1b[1;1Rb"}, "ab"},
      {"DECXCPR", {"\x1b[?3;7;1R"}, ""},
      {"cursor up", {"\x1b[A"}, "\x1b[A"},
      {"cursor down in SS3 form", {"\x1bOB"}, "\x1bOB"},
      {"modified cursor key", {"\x1b[1;5A"}, "\x1b[1;5A"},
      {"one field is no report", {"\x1b[5R"}, "\x1b[5R"},
      {"Escape key, then a report", {"\x1b\x1b[2;3R"}, "\x1b"},
      {"a report cut in two", {"\x1b[2", "4;80R"}, ""},
      {"cursor key cut in two", {"\x1b[", "B"}, "\x1b[B"},
      {"report then cursor key", {"\x1b[24;80R\x1b[A"}, "\x1b[A"},
      {"overlong digits", {"\x1b[123456789012;1234567890R"}, "\x1b[123456789012;1234567890R"},
  };
  // clang-format on
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyFilter filter;
    std::string out;
    // One filter takes all chunks of a case, as its state must carry over: "\x1b[2" is held until
    // "4;80R" completes the report, and nothing comes out.
    for (const std::string& chunk : c.chunks) filter.Feed(chunk, out);
    // Without this check a sequence that was merely held back would look the same as one taken
    // out.
    EXPECT_FALSE(filter.Holding());
    EXPECT_EQ(out, c.out);
  }
}

using testing::ScriptedLine;

TEST(DoorConnection, EveryByteIsTheCallersAndReportsAreNoKeys) {
  ScriptedLine line;
  std::chrono::steady_clock::time_point now{};
  DoorConnection door(line, [&now] { return now; });
  EXPECT_FALSE(door.Local()) << "a board's terminal is never the node's keyboard";

  line.chunks = {"\x1b[10;1R", "\x1b[B\r"};
  std::string keys;
  // True with no keys means the line is still up; false is kept for a line that has ended.
  ASSERT_TRUE(door.Read(keys, std::chrono::milliseconds(50)));
  EXPECT_EQ(keys, "") << "a report is no key, so the host sees the caller as idle";
  ASSERT_TRUE(door.Read(keys, std::chrono::milliseconds(50)));
  EXPECT_EQ(keys, "\x1b[B\r");

  door.Write("out");
  EXPECT_EQ(line.written, "out");
}

TEST(DoorConnection, ALoneEscapeIsLetGoAfterTheHold) {
  ScriptedLine line;
  std::chrono::steady_clock::time_point now{};
  DoorConnection door(line, [&now] { return now; });
  line.chunks = {"\x1b"};
  std::string keys;
  door.Read(keys, std::chrono::milliseconds(500));
  EXPECT_EQ(keys, "");
  door.Read(keys, std::chrono::milliseconds(500));
  EXPECT_EQ(line.waits.back(), DoorConnection::kReplyHold) << "a held byte shortens the wait";
  EXPECT_EQ(keys, "");
  // The clock moves by exactly the hold, so reaching the limit is enough to release the byte.
  now += DoorConnection::kReplyHold;
  door.Read(keys, std::chrono::milliseconds(500));
  EXPECT_EQ(keys, "\x1b");

  line.chunks = {"\x1b["};
  line.hung_up = true;
  std::string last;
  EXPECT_TRUE(door.Read(last, std::chrono::milliseconds(0)));
  // The clock has not moved since the read before, so it is the hang-up and not the hold that
  // releases the two bytes.
  EXPECT_FALSE(door.Read(last, std::chrono::milliseconds(0)));
  EXPECT_EQ(last, "\x1b[") << "what was held goes out with the line";
  EXPECT_EQ(door.Gone(), "the caller hung up");
}

TEST(DoorConnection, TheEndOfACallTakesTheLinesRestoreBytes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  {
    // The block destroys both objects while the socket is still open, so anything their
    // destructors send would reach the other end.
    FdLine below(pair[0]);
    DoorConnection door(below);
    door.SetRestoreBytes("\x1b[0m");
    EXPECT_EQ(door.TakeRestoreBytes(), "\x1b[0m");
    door.WriteLast("bye");
  }  // the line below has none left to send on its way out
  close(pair[0]);
  // Room for more than "bye", so that four restore bytes sent after it would be seen.
  std::string seen(16, '\0');
  const ssize_t n = read(pair[1], seen.data(), seen.size());
  close(pair[1]);
  ASSERT_GE(n, 0);
  seen.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(seen, "bye") << "the restore bytes go out once, with the last words";
}

}  // namespace
}  // namespace grimbo
