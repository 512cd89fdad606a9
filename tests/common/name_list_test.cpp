// Name lists (GRIMBO.WHT, GRIMBO.ANO): read as a line read of 26 bytes does,
// at most fifty entries, and the one name comparison.
#include "common/name_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

TEST(NameListTest, ReadsAsALineReadOf26Bytes) {
  TestHost host;
  const std::string n24(24, 'a'), n25(25, 'b'), n26(26, 'c');
  host.WriteFile("LIST", n24 + "\n" + n25 + "\r\n" + n26 + "\n\nlast");
  const NameList list = ReadNameList(host.PathOf("LIST"));
  const NameList expected = {n24, n25, "", std::string(25, 'c'), "c", "", "last"};
  EXPECT_EQ(list, expected);
}

TEST(NameListTest, KeepsAtMostFiftyEntriesAndMissingFileIsEmpty) {
  TestHost host;
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "user" + std::to_string(i) + "\n";
  host.WriteFile("LIST", text);
  bool cut = false;
  const NameList list = ReadNameList(host.PathOf("LIST"), &cut);
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.back(), "user49");
  EXPECT_TRUE(cut);
  EXPECT_TRUE(ReadNameList(host.PathOf("MISSING"), &cut).empty());
  EXPECT_FALSE(cut);

  // Exactly fifty entries are whole; the fifty-first line is the cut.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "user" + std::to_string(i) + "\n";
  host.WriteFile("LIST", fifty);
  EXPECT_EQ(ReadNameList(host.PathOf("LIST"), &cut).size(), 50u);
  EXPECT_FALSE(cut);
  host.WriteFile("LIST", fifty + "Granny Hex\n");
  EXPECT_EQ(ReadNameList(host.PathOf("LIST"), &cut).size(), 50u);
  EXPECT_TRUE(cut);
}

TEST(NameListTest, AByteOrderMarkIsNoPartOfTheFirstName) {
  const struct {
    const char* text;
    NameList names;
  } cases[] = {
      {"\xEF\xBB\xBFGranny Hex\r\nShade\r\n", {"Granny Hex", "Shade"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF"
       "1234567890123456789012345\n",
       {"1234567890123456789012345", ""}},
      {"\xEF\xBBGranny\n", {"\xEF\xBBGranny"}},  // not a whole mark: a name as it stands
      {"Gr\n\xEF\xBB\xBFShade\n", {"Gr", "\xEF\xBB\xBFShade"}},  // only before the first line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestHost host;
    host.WriteFile("LIST", c.text);
    EXPECT_EQ(ReadNameList(host.PathOf("LIST")), c.names);
  }
}

TEST(NameListTest, ComparisonIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(NamesEqual("Carl Curser", "cARL cURSER"));
  EXPECT_FALSE(NamesEqual("Carl", "Carl "));
  EXPECT_FALSE(NamesEqual("\x80", "\x87"));  // no case folding beyond ASCII
  EXPECT_EQ(FindName({"x", "", "Carl"}, "carl"), 2);
  EXPECT_EQ(FindName({"x"}, ""), -1);
}

}  // namespace
}  // namespace grimbo
