// GRIMBO's start and way out: who is refused, what is held while it runs,
// and what Exit and the host's early end leave in the system directory.
#include "curse/grimbo_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/busy_flag.h"
#include "common/screen_texts.h"
#include "tests/curse/grimbo_fixture.h"
#include "tests/support/screen_expect.h"

namespace grimbo {
namespace {

using testing::RunGrimboModule;
using testing::SlotOf;
using testing::SlotText;
using testing::TestHost;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectNoHandlers(const TestHost& host) {
  EXPECT_FALSE(host.handler(kKeyHook));
  EXPECT_FALSE(host.handler(kCleanup));
}

TEST(GrimboStartTest, EachOfTheThreeAnsiFlagsLetsTheCallerIn) {
  for (std::uint16_t flags : {0x0002, 0x2000, 0x4000, 0xFFFF}) {
    SCOPED_TRACE(flags);
    TestHost host;
    host.Data().user.terminal_flags = flags;
    EXPECT_TRUE(RunGrimboModule(host));  // ended by the host at the menu
    EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 - [KVB] Productions"});
    EXPECT_EQ(SlotOf(host, 1), SlotText("Grimbo : Main menu"));
  }
}

TEST(GrimboStartTest, WithoutAnsiNothingIsTestedCreatedOrPublished) {
  TestHost host;
  host.Data().user.terminal_flags = 0x9FFD;  // every bit but the three
  host.WriteFile("GRIMBO.BSY", "");          // not even looked at
  host.Type("\r");
  EXPECT_FALSE(RunGrimboModule(host));
  EXPECT_TRUE(host.ScriptDone());  // the Enter wait took the key
  EXPECT_EQ(host.log, (std::vector<std::string>{"Grimbo 3.1 - [KVB] Productions",
                                                "Grimbo 3.1 : User has no ANSI"}));
  EXPECT_EQ(host.screen().Text(2, 1, 40), "Sorry, Grimbo requires an ANSI terminal.");
  EXPECT_EQ(host.screen().Text(3, 1, 23), "Hit [ENTER] to continue");
  EXPECT_EQ(FilesIn(host.dir()), std::vector<std::string>{"GRIMBO.BSY"});
  ExpectNoHandlers(host);
}

TEST(GrimboStartTest, ABusyFlagRefusesAndIsLeftInPlace) {
  TestHost host;
  BusyFlag other_node(host.PathOf("GRIMBO.BSY"));
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  host.Type("\r");
  EXPECT_FALSE(RunGrimboModule(host));
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(host.log, (std::vector<std::string>{"Grimbo 3.1 - [KVB] Productions",
                                                "Grimbo 3.1 : Grimbo is in use on another node"}));
  EXPECT_EQ(host.screen().Text(1, 1, 72),
            "Grimbo is in use on another node at this moment. Please try again later.");
  testing::ExpectBlank(host.screen(), 1, 3, 21, 0x07);
  testing::ExpectColourText(host.screen(), 22, 3, kContinuePromptText);
  EXPECT_EQ(FilesIn(host.dir()), std::vector<std::string>{"GRIMBO.BSY"});
  ExpectNoHandlers(host);
}

TEST(GrimboStartTest, SharedPlayZeroIsOneNodeAtATime) {
  TestHost host;
  host.WriteIni("SharedPlay=0\n");
  BusyFlag other_node(host.PathOf("GRIMBO.BSY"));
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  host.Type("\r");
  EXPECT_FALSE(RunGrimboModule(host));
  EXPECT_EQ(host.log.back(), "Grimbo 3.1 : Grimbo is in use on another node");
  EXPECT_EQ(host.screen().Text(1, 1, 72),
            "Grimbo is in use on another node at this moment. Please try again later.");
}

TEST(GrimboStartTest, InSharedPlayAnotherNodesFlagKeepsNobodyOut) {
  TestHost host;
  host.WriteIni("SharedPlay=1\n");
  BusyFlag other_node(host.PathOf("GRIMBO.BSY"));
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  host.Type("A\r");  // Up: the bar on Exit, Enter
  EXPECT_FALSE(RunGrimboModule(host));
  EXPECT_EQ(host.screen().Text(7, 45, 16), "Grimbo Main Menu");
  EXPECT_EQ(host.other_node_pauses, 0);  // nothing to wait for at the start
  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 - [KVB] Productions"});
  EXPECT_TRUE(other_node.held());
  EXPECT_TRUE(host.Exists("GRIMBO.BSY"));  // the other node's, left alone
}

TEST(GrimboStartTest, AFlagLeftByANodeThatIsGoneIsTakenOver) {
  TestHost host;
  host.WriteFile("GRIMBO.BSY", "");  // nobody holds its lock
  host.Type("A\r");
  EXPECT_FALSE(RunGrimboModule(host));
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "Grimbo 3.1 - [KVB] Productions",
                          "Grimbo 3.1 : Busy flag left by a node that is gone -> taken over"}));
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

TEST(GrimboWayOutTest, ExitEmptiesTheSlotAndRemovesTheRecordAndTheFlag) {
  TestHost host;
  host.Type("Z\rZZZZ\r");  // Victim Stats, then down to Exit
  bool held_while_running = false;
  host.on_menu_function = [&](std::string_view) {
    held_while_running =
        host.Exists("GRIMBO.BSY") && host.handler(kKeyHook) && host.handler(kCleanup);
  };
  EXPECT_FALSE(RunGrimboModule(host));
  EXPECT_TRUE(held_while_running);
  EXPECT_EQ(SlotOf(host, 1), std::string(31, '\0'));
  EXPECT_FALSE(host.Exists("USERDOES.1"));
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  ExpectNoHandlers(host);
}

TEST(GrimboWayOutTest, TheHostsEarlyEndRemovesTheRecordAndTheFlagOnly) {
  TestHost host;
  host.Type("Z");
  EXPECT_TRUE(RunGrimboModule(host));
  EXPECT_FALSE(host.Exists("USERDOES.1"));
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  EXPECT_EQ(SlotOf(host, 1), SlotText("Grimbo : Main menu"));
  EXPECT_FALSE(host.handler(kCleanup));  // the host takes it before it runs it
}

TEST(GrimboStartTest, AnEnterRightAfterEscapeAnswersNoLaterPrompt) {
  // Escape at the pin choice with Enter in the same burst: the key reader
  // stores the Enter while it waits for the rest of a sequence.
  TestHost host;
  host.AddUser("Olga Other");
  host.Type("\r");              // Curse a user
  host.TypeAt(1000, "olga\r");  // the name
  host.TypeAt(2000, "y");       // the match
  host.TypeAt(3000, "\x1b\r");  // Escape, and an Enter at once
  host.TypeAt(4000, "\r");      // the closing prompt
  host.TypeAt(5000, "8\r");     // Up to Exit, Enter
  EXPECT_FALSE(RunGrimboModule(host)) << "left by Exit, not by the host";
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(),
                       "Grimbo 3.1 : User aborted curse on Olga Other "),
            1);
  EXPECT_EQ(std::find(host.log.begin(), host.log.end(), "Grimbo 3.1 : User 8 not found"),
            host.log.end())
      << "the stored Enter reopened Curse a user";
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

}  // namespace
}  // namespace grimbo
