// Colour-code text, line ends and the continue prompt.
#include "common/colour_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/screen_texts.h"
#include "tests/support/screen_expect.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

// A host that records what ColourText asks of it.
class RecordingHost : public TestHost {
 public:
  void PutChar(char c) override { calls += std::string(1, c); }
  void SetColour(std::uint8_t a) override {
    char buf[8];
    std::snprintf(buf, sizeof buf, "[%02X]", a);
    calls += buf;
  }
  std::string calls;
};

struct ColourCase {
  const char* text;
  const char* calls;
};

TEST(ColourTextTest, TurnsCodesIntoColoursAndWritesTheRest) {
  // clang-format off
  const ColourCase cases[] = {
      {"@X0FH@X07it", "[0F]H[07]it"},
      {"@XA0x", "[A0]x"},
      {"@Xa0x", "[A0]x"},  // of the first digit only the low four bits count
      {"@X0ax", "[2A]x"},
      {"@XG0x", "[00]x"},
      {"a@bc", "abc"},    // an at sign between letters is dropped
      {"@@", "@"},
      {"@@X0F", "@X0F"},  // a doubled at sign writes the code literally
      {"", ""},
      {"ab@", "ab"},      // cut codes at the end select and write nothing
      {"ab@X0", "ab"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingHost host;
    ColourText(host, c.text);
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST(ColourTextTest, ColourLineEndsTheLineAndKeepsTheColour) {
  TestHost host;
  host.GotoXY(5, 3);
  ColourLine(host, "");
  EXPECT_EQ(host.screen().column(), 1);
  EXPECT_EQ(host.screen().row(), 4);
  ColourLine(host, "@X1Eab");
  EXPECT_EQ(host.screen().colour(), 0x1E);
  testing::ExpectPlain(host.screen(), 1, 4, "ab", 0x1E);
}

TEST(StripLineEndTest, CutsAtTheFirstLineEnd) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"name\r\n", "name"}, {"na\rme", "na"}, {"", ""}, {"plain", "plain"}, {"\n", ""}};
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    StripLineEnd(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST(StripLineEndTest, ReadsNothingBehindTheTerminatingZero) {
  char buf[6] = {'a', '\0', '\r', '\n', 'x', '\0'};
  StripLineEnd(buf);
  EXPECT_EQ(buf[2], '\r');
  EXPECT_EQ(buf[3], '\n');
}

TEST(ContinuePromptTest, WaitsForEnterDiscardsKeysAndLeavesColour05) {
  TestHost host;
  host.Type("x\rabc");
  host.GotoXY(33, 20);
  ContinuePrompt(host);
  EXPECT_EQ(host.screen().colour(), 0x05);
  EXPECT_EQ(host.PollKey(), 0);
  EXPECT_TRUE(host.ScriptDone());
  testing::ExpectColourText(host.screen(), 33, 20, kContinuePromptText);
}

}  // namespace
}  // namespace grimbo
