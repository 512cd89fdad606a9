// Activity publishing: the bytes of ZEPHOL.ON's node slots and of
// USERDOES.<node>, what a failure leaves behind, and the reader giving back
// what the publisher wrote.
#include "common/activity_publisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "common/activity_files.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

// Runs the publisher against a scratch TestHost and compares the files it leaves byte for byte.
// Two layouts are at stake: ZEPHOL.ON holds one 31-byte slot per node, with node n's at offset 31
// * (n - 1), and USERDOES.<node> holds one 22-byte record that needs no closing zero. Zeros and
// Slot build the expected bytes without help from the publisher. The node number, node count and
// path come from host.Data(), while the publisher itself remembers which record it wrote, and
// RemoveUserDoes depends on that memory.
std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

/// A slot as it must stand in the file: text cut to 30, then zeros to 31.
std::string Slot(std::string_view text) {
  std::string slot(text.substr(0, 30));
  slot.resize(31, '\0');
  return slot;
}

TEST(SetNodeSlotTest, CreatesTheFileWithAZeroSlotPerNode) {
  TestHost host;
  host.Data().node_count = 4;
  host.Data().node = 2;
  ActivityPublisher activity(host);
  EXPECT_TRUE(activity.SetNodeSlot("abc"));
  const std::string file = host.ReadFile("ZEPHOL.ON");
  ASSERT_EQ(file.size(), 124u);
  EXPECT_EQ(file, Zeros(31) + "abc" + Zeros(28) + Zeros(62));
  // Nothing of the node's own making is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.dir()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ActivityPublisherTest, TheSameTextAgainWritesNothingAChangedFileIsWrittenAgain) {
  TestHost host;
  host.Data().node = 2;
  ActivityPublisher activity(host);
  const auto slots = host.PathOf("ZEPHOL.ON");
  const auto record = host.PathOf("USERDOES.2");
  // The files are dated back a day, so that a rewrite would show as a new modification time even
  // when the bytes come out equal.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  auto untouched = [&](const std::string& path) {
    return std::filesystem::last_write_time(path) == long_ago;
  };
  ASSERT_TRUE(activity.SetNodeSlot("Grimbo : Main menu"));
  ASSERT_EQ(activity.WriteUserDoes("%s", "Grimbo : Main menu"), 0);
  for (const std::string& path : {slots, record}) std::filesystem::last_write_time(path, long_ago);

  EXPECT_TRUE(activity.SetNodeSlot("Grimbo : Main menu"));
  EXPECT_EQ(activity.WriteUserDoes("%s", "Grimbo : Main menu"), 0);
  EXPECT_TRUE(untouched(slots));
  EXPECT_TRUE(untouched(record));
  EXPECT_EQ(activity.RemoveUserDoes(), 0);  // the record is still this module's to remove
  EXPECT_FALSE(std::filesystem::exists(record));

  // Another module of the node cleared the slot and removed the record, or
  // left a longer file: each is written again, with the same bytes as ever.
  ActivityPublisher stats(host);
  // A second publisher on the same node empties the slot behind the first one's back. If the first
  // trusted its memory of the last text instead of the file, its next call would skip the write
  // and leave the slot empty.
  ASSERT_TRUE(stats.SetNodeSlot(""));
  ASSERT_EQ(activity.WriteUserDoes("%s", "Grimbo : Main menu"), 0);
  // The record grows from 22 to 26 bytes with its start unchanged, so comparing just the first 22
  // bytes would miss the change.
  host.WriteFile("USERDOES.2", host.ReadFile("USERDOES.2") + "tail");
  EXPECT_TRUE(activity.SetNodeSlot("Grimbo : Main menu"));
  EXPECT_EQ(activity.WriteUserDoes("%s", "Grimbo : Main menu"), 0);
  EXPECT_EQ(host.ReadFile("ZEPHOL.ON").substr(31, 31), Slot("Grimbo : Main menu"));
  // The length is given because the constructor would otherwise stop at the first zero: 18
  // characters of text and four zeros make 22.
  EXPECT_EQ(host.ReadFile("USERDOES.2"), std::string("Grimbo : Main menu\0\0\0\0", 22));
}

TEST(SetNodeSlotTest, WritesTheTextCutToThirtyAndZeroFilled) {
  const std::string thirty = "Grimbo : Curse a user [node 3]";
  ASSERT_EQ(thirty.size(), 30u);
  const std::string forty = thirty + "0123456789";
  for (const std::string& text : {thirty, forty, std::string("x"), std::string()}) {
    SCOPED_TRACE(text);
    TestHost host;
    host.Data().node = 3;
    ActivityPublisher activity(host);
    ASSERT_TRUE(activity.SetNodeSlot("something there before"));
    ASSERT_TRUE(activity.SetNodeSlot(text));
    // Node 3's slot starts at 62. Reading on to the end of the file also checks its size, with one
    // empty slot behind.
    EXPECT_EQ(host.ReadFile("ZEPHOL.ON").substr(62), Slot(text) + Zeros(31));
  }
}

TEST(SetNodeSlotTest, LeavesOtherSlotsOfAnExistingFileAlone) {
  TestHost host;
  host.Data().node_count = 4;
  const std::string others = Slot("node one") + Slot("node two");
  host.WriteFile("ZEPHOL.ON", others);  // made for two nodes
  host.Data().node = 4;
  ActivityPublisher activity(host);
  EXPECT_TRUE(activity.SetNodeSlot("four"));
  // Node 4's slot starts at 93, past the 62 bytes there were, so the gap for node 3 has to read as
  // zeros.
  EXPECT_EQ(host.ReadFile("ZEPHOL.ON"), others + Zeros(31) + Slot("four"));
}

// Nodes that find ZEPHOL.ON missing at the same moment: whichever creates it,
// no node's slot is emptied by another's creation.
TEST(SetNodeSlotTest, SimultaneousFirstWritesKeepEverySlot) {
  constexpr int kNodes = 6;
  TestHost board;
  for (int round = 0; round < 50; ++round) {
    std::filesystem::remove(board.PathOf("ZEPHOL.ON"));
    // The latch holds every thread until all six are ready, so that the calls meet while the file
    // is still missing; 50 rounds give a race more chances to show.
    std::latch start(kNodes);
    std::vector<std::thread> nodes;
    for (int node = 1; node <= kNodes; ++node) {
      // node is captured by value because the loop goes on counting; board and start can be
      // references because the join comes before either goes away.
      nodes.emplace_back([&board, &start, node] {
        TestHost host;
        host.Data().system_path = board.Data().system_path;
        host.Data().node = node;
        host.Data().node_count = kNodes;
        ActivityPublisher activity(host);
        start.arrive_and_wait();
        activity.SetNodeSlot("node " + std::to_string(node));
      });
    }
    for (std::thread& t : nodes) t.join();
    std::string expected;
    for (int node = 1; node <= kNodes; ++node) expected += Slot("node " + std::to_string(node));
    ASSERT_EQ(board.ReadFile("ZEPHOL.ON"), expected) << "round " << round;
  }
}

TEST(SetNodeSlotTest, RefusesANodeBelowOneAndAMissingDirectory) {
  // By the slot layout these nodes would start at -31 and -62, before the file, so the call is
  // refused without even creating it.
  for (int node : {0, -1}) {
    TestHost host;
    host.Data().node = node;
    ActivityPublisher activity(host);
    EXPECT_FALSE(activity.SetNodeSlot("x"));
    EXPECT_FALSE(host.Exists("ZEPHOL.ON"));
  }
  TestHost host;
  host.Data().system_path = host.dir() + "/missing/";
  ActivityPublisher activity(host);
  EXPECT_FALSE(activity.SetNodeSlot("x"));
}

TEST(WriteUserDoesTest, WritesTwentyTwoBytes) {
  struct {
    const char* text;
    std::string record;
  } cases[] = {
      {"Grimbo : Main menu!!!!", "Grimbo : Main menu!!!!"},  // 22: no terminating zero
      {"Grimbo : Viewing help, longer", "Grimbo : Viewing help,"},
      {"Help!", "Help!" + Zeros(17)},
      {"", Zeros(22)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestHost host;
    host.Data().node = 12;
    ActivityPublisher activity(host);
    EXPECT_EQ(activity.WriteUserDoes("%s", c.text), 0);
    EXPECT_EQ(host.ReadFile("USERDOES.12"), c.record);
  }
}

TEST(WriteUserDoesTest, ReplacesTheWholeFile) {
  TestHost host;
  host.WriteFile("USERDOES.1", std::string(40, 'x'));
  ActivityPublisher activity(host);
  EXPECT_EQ(activity.WriteUserDoes("%s %d", "node", 1), 0);
  // Six characters and 16 zeros: had the old 40 bytes not been cut, 18 of the x's would follow.
  EXPECT_EQ(host.ReadFile("USERDOES.1"), "node 1" + Zeros(16));
}

TEST(RemoveUserDoesTest, RemovesOnlyWhatWasWritten) {
  TestHost host;
  host.WriteFile("USERDOES.1", "left by someone");
  ActivityPublisher activity(host);
  EXPECT_EQ(activity.RemoveUserDoes(), 0);  // nothing remembered
  EXPECT_TRUE(host.Exists("USERDOES.1"));

  ASSERT_EQ(activity.WriteUserDoes("Grimbo : Main menu"), 0);
  EXPECT_EQ(activity.RemoveUserDoes(), 0);
  EXPECT_FALSE(host.Exists("USERDOES.1"));
  EXPECT_EQ(activity.RemoveUserDoes(), -1);  // the path is still remembered
}

TEST(RemoveUserDoesTest, ForgetsThePathOfAFailedWrite) {
  TestHost host;
  ActivityPublisher activity(host);
  ASSERT_EQ(activity.WriteUserDoes("Grimbo : Main menu"), 0);
  const std::string dir = host.Data().system_path;
  host.Data().system_path = dir + "missing/";
  // The failed write drops the path of the earlier success too. That leaves the next
  // RemoveUserDoes with nothing to do, so it returns 0 and the first record stands.
  EXPECT_EQ(activity.WriteUserDoes("Grimbo : Main menu"), -1);
  EXPECT_EQ(activity.RemoveUserDoes(), 0);
  host.Data().system_path = dir;
  EXPECT_TRUE(host.Exists("USERDOES.1"));  // the earlier record stays
}

TEST(ActivityReaderTest, ReadsBackWhatThePublisherWrote) {
  TestHost host;
  host.Data().node_count = 3;
  host.Data().node = 2;
  ActivityPublisher activity(host);
  ASSERT_TRUE(activity.SetNodeSlot("Grimbo : a text longer than thirty characters"));
  ASSERT_EQ(activity.WriteUserDoes("Grimbo : Main menu!!!!"), 0);  // 22: no zero left

  const NodeSlots slots = ReadNodeSlots(host.PathOf(kNodeSlotsFile));
  EXPECT_EQ(slots.Count(), 3);
  EXPECT_EQ(slots.Text(1), "");
  // Slot gives the raw 31 bytes, Text what comes before the first zero; the numbers 0 and 4,
  // outside the three slots, give an empty text rather than an error.
  EXPECT_EQ(slots.Slot(2), Slot("Grimbo : a text longer than thirty characters"));
  EXPECT_EQ(slots.Text(2), "Grimbo : a text longer than th");
  EXPECT_EQ(slots.Slot(4), "");
  EXPECT_EQ(slots.Slot(0), "");
  EXPECT_EQ(ReadActivityRecord(host.PathOf(ActivityRecordFile(2))), "Grimbo : Main menu!!!!");
  EXPECT_EQ(ReadActivityRecord(host.PathOf(ActivityRecordFile(1))), std::nullopt);
}

TEST(ActivityReaderTest, ACutOffFileAndALongRecord) {
  TestHost host;
  host.WriteFile("ZEPHOL.ON", Slot("one") + "tw");  // a second slot cut after two bytes
  const NodeSlots slots = ReadNodeSlots(host.PathOf(kNodeSlotsFile));
  // 31 + 2 = 33 bytes: a slot that was only started counts, so the number is rounded up.
  EXPECT_EQ(slots.Count(), 2);
  EXPECT_EQ(slots.Text(1), "one");
  EXPECT_EQ(slots.Text(2), "tw");
  EXPECT_EQ(ReadNodeSlots(host.PathOf("NONE.ON")).Count(), 0);

  host.WriteFile("USERDOES.7", std::string(30, 'x'));  // another program's longer record
  EXPECT_EQ(ReadActivityRecord(host.PathOf("USERDOES.7")), std::string(22, 'x'));
}

}  // namespace
}  // namespace grimbo
