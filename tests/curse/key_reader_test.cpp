// KeyReader and TickTimer: bytes and local keys arriving on the virtual clock,
// and the key codes and local flags GetKey hands out for them.
#include "curse/key_reader.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "curse/tick_timer.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

struct Arrival {
  std::uint32_t at_ms;
  std::string_view chars;  ///< from the caller's terminal
  std::uint8_t scan = 0;   ///< else a key of the node's keyboard
};

struct Key {
  std::int16_t code;
  std::uint8_t local;
};

struct KeyCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<Key> keys;
  bool rest_in_ring = false;  ///< keys after the first come without the host
  bool hook = true;           ///< the type-6 hook stays installed
};

// 9 ticks of 54.925 ms end at 494.3 ms.
// clang-format off
const KeyCase kKeyCases[] = {
    {"cursor up sequence", {{0, "\x1b[A"}}, {{KeyUp, 0}}},
    {"cursor down sequence", {{0, "\x1b[B"}}, {{KeyDown, 0}}},
    {"right, left, home, del", {{0, "\x1b[C\x1b[D\x1b[H\x1b[S"}},
     {{KeyRight, 0}, {KeyLeft, 0}, {KeyHome, 0}, {KeyDel, 0}}},
    {"K is End, R is Insert", {{0, "\x1b[K\x1b[R"}}, {{KeyEnd, 0}, {KeyIns, 0}}},
    {"Escape alone", {{0, "\x1b"}}, {{27, 0}}},
    {"Escape then a letter", {{0, "\x1b"}, {200, "x"}}, {{27, 0}, {'x', 0}}, true},
    {"Escape [ then nothing", {{0, "\x1b["}}, {{27, 0}, {91, 0}}, true},
    {"unknown letter", {{0, "\x1b[Z"}}, {{27, 0}, {91, 0}, {90, 0}}, true},
    {"lower-case letter", {{0, "\x1b[a"}}, {{27, 0}, {91, 0}, {97, 0}}, true},
    {"each wait has its own 9 ticks", {{0, "\x1b"}, {400, "["}, {800, "A"}}, {{KeyUp, 0}}},
    {"second byte just in time", {{0, "\x1b"}, {490, "[A"}}, {{KeyUp, 0}}},
    {"second byte too late", {{0, "\x1b"}, {500, "[A"}}, {{27, 0}, {91, 0}, {65, 0}}},
    {"slow sequence", {{0, "\x1b"}, {600, "["}, {1200, "A"}}, {{27, 0}, {91, 0}, {65, 0}}},
    {"local cursor up through the hook", {{0, "", 0x48}}, {{KeyUp, 1}}},
    {"local cursor up as a scan code", {{0, "", 0x48}}, {{KeyUp, 1}}, false, false},
    {"local Page Up", {{0, "", 0x49}}, {{73, 1}}},
    {"byte 0xE1", {{0, "\xe1"}}, {{-31, 0}}},
    {"Enter and a digit", {{0, "\r8"}}, {{13, 0}, {'8', 0}}},
};
// clang-format on

TEST(KeyReaderTest, DecodesWhatArrives) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    for (const Arrival& a : c.arrivals) {
      if (a.scan != 0) {
        host.LocalKeyAt(a.at_ms, a.scan);
      } else {
        host.TypeAt(a.at_ms, a.chars);
      }
    }
    KeyReader keys(host);
    keys.StartKeyReader();
    if (!c.hook) host.RemoveHandler(kKeyHook);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0 && c.rest_in_ring) {
        EXPECT_EQ(keys.PeekKey(), c.keys[i].code);
      }
      std::uint8_t local = 0xAA;
      EXPECT_EQ(keys.GetKey(&local), c.keys[i].code);
      EXPECT_EQ(local, c.keys[i].local);
    }
    EXPECT_EQ(keys.PeekKey(), 0);
    EXPECT_TRUE(host.ScriptDone());
  }
}

TEST(KeyReaderTest, AFullRingKeepsTheNewestFifteen) {
  TestHost host;
  KeyReader keys(host);
  keys.StartKeyReader();
  for (std::int16_t code = 1; code <= 17; ++code) keys.PushKey(code, 0);
  for (std::int16_t code = 3; code <= 17; ++code) EXPECT_EQ(keys.GetKey(), code);
  EXPECT_EQ(keys.PeekKey(), 0);
}

TEST(KeyReaderTest, PeekLeavesTheKeyAndAnEmptyRingStoresNoFlag) {
  TestHost host;
  KeyReader keys(host);
  std::uint8_t local = 0xAA;
  EXPECT_EQ(keys.PeekKey(&local), 0);
  EXPECT_EQ(local, 0xAA);
  keys.PushKey(KeyDown, 1);
  EXPECT_EQ(keys.PeekKey(&local), KeyDown);
  EXPECT_EQ(local, 1);
  keys.StartKeyReader();  // empties the ring
  EXPECT_EQ(keys.PeekKey(), 0);
}

TEST(KeyReaderTest, TheHookTakesOnlyTheEightExtendedKeys) {
  TestHost host;
  KeyReader keys(host);
  keys.StartKeyReader();
  const Handler& hook = host.handler(kKeyHook);
  ASSERT_TRUE(hook);
  EXPECT_EQ(hook(0x4F00), 1);
  EXPECT_EQ(hook(0x4900), 0);  // Page Up is the host's
  EXPECT_EQ(hook(0x1C0D), 0);  // Enter
  EXPECT_EQ(keys.GetKey(), KeyEnd);
  EXPECT_EQ(keys.PeekKey(), 0);
  keys.StopKeyReader();
  EXPECT_FALSE(host.handler(kKeyHook));
}

TEST(KeyReaderTest, AReaderThatGoesTakesItsHookAlong) {
  TestHost host;
  {
    KeyReader keys(host);
    keys.StartKeyReader();
  }
  EXPECT_FALSE(host.handler(kKeyHook));
}

// A host whose tick count the test sets.
class TickHost : public TestHost {
 public:
  std::uint32_t TickCount() override { return ticks; }
  std::uint32_t ticks = 0;
};

// A clock that runs while the module polls it: every read finds it 7 ms on.
class RunningClockHost : public TestHost {
 public:
  std::uint32_t TickCount() override {
    ms += 7;
    return TicksAt(ms);
  }
  static std::uint32_t TicksAt(std::uint64_t at_ms) {
    return static_cast<std::uint32_t>(at_ms * 1000 / 54925);
  }
  std::uint64_t ms = 0;
};

TEST(TickTimerTest, CountsModuloTwoToTheThirtyTwo) {
  TickHost host;
  TickTimer timer(host);
  host.ticks = 0xFFFFFFFE;
  timer.StartTimer();
  host.ticks = 3;
  EXPECT_EQ(timer.ElapsedTicks(), 5u);
  timer.StopTimer();
  host.ticks = 40;
  EXPECT_EQ(timer.ElapsedTicks(), 5u);  // stopped: the stop count stays
}

// The wait lasts nine ticks of the running clock, about half a second, and
// no longer: it returns at the first look that finds them passed, wherever
// the count stood in its tick and across the wrap of the count.
TEST(TickTimerTest, WaitTicksLastsTheTicksAndNoLonger) {
  const std::uint64_t wrap_ms = (std::uint64_t{1} << 32) * 54925 / 1000;
  for (const std::uint64_t start_ms :
       {std::uint64_t{0}, std::uint64_t{50}, std::uint64_t{1000000}, wrap_ms - 200}) {
    SCOPED_TRACE(start_ms);
    RunningClockHost host;
    host.ms = start_ms;
    TickTimer timer(host);
    timer.WaitTicks(9);
    const std::uint32_t started =
        RunningClockHost::TicksAt(start_ms + 7);  // the first look starts the wait
    EXPECT_EQ(static_cast<std::uint32_t>(RunningClockHost::TicksAt(host.ms) - started), 9u);
    EXPECT_EQ(static_cast<std::uint32_t>(RunningClockHost::TicksAt(host.ms - 7) - started), 8u);
    EXPECT_GE(host.ms - (start_ms + 7), 9 * 54925 / 1000 - 55);  // at least 440 ms went by
    EXPECT_LE(host.ms - (start_ms + 7), 10 * 54925 / 1000);      // and never ten ticks
  }
}

}  // namespace
}  // namespace grimbo
