// RecoverCurseFiles on what no node of ours leaves: a journal that is not
// one is left for the sysop, with the record files, and nothing may change.
#include "common/curse_recovery.h"

#include <gtest/gtest.h>

#include "tests/support/test_host.h"

namespace grimbo {
namespace {

TEST(CurseRecoveryTest, AJournalThatIsNotOursLeavesEveryFileAsItIs) {
  struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"GRIMBO.JNL", "GRIMBO logon check 1\nnot-a-token\napplying\nGRIMBO.TMP\n"},
      {"GRIMBO.JNL", ""},
      {"GRIMBO.PLC", "GRIMBO placement 1\n0123456789abcdef0123456789abcdef\n-53\n0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::TestHost host;
    host.WriteFile(c.file, c.text);
    host.WriteFile("GRIMBO.TMP", std::string(53, 'x'));
    host.WriteFile("GRIMBO.CRS", std::string(53, 'y'));
    EXPECT_FALSE(RecoverCurseFiles(host, "Grimbo 3.1 : "));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0],
              std::string("Grimbo 3.1 : Cannot finish the step of a node that ended early: ") +
                  c.file + " is not a journal of Grimbo -> curse files left as they are");
    EXPECT_EQ(host.ReadFile(c.file), c.text);
    EXPECT_EQ(host.ReadFile("GRIMBO.TMP"), std::string(53, 'x'));
    EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), std::string(53, 'y'));
  }
}

}  // namespace
}  // namespace grimbo
