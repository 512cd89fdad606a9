// A GRIMBO.TMP left by a logon check that died is put back as GRIMBO.CRS by
// the next holder of the busy flag, so GRIMBO's appends never start a second
// file of pending curses beside it.
#include "common/check_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/body_part.h"
#include "common/curse_record.h"
#include "curse/grimbo_main.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::TestHost;

std::string Bytes(const CurseRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST(CheckCopyTest, OnlyALoneCopyIsPutBack) {
  const std::string a = Bytes(MakeCurseRecord("Victor", "Carl", kHead));
  const std::string b = Bytes(MakeCurseRecord("Olga", "Dora", kFoot));
  struct {
    const char* what;
    bool copy, pending, put_back;
    std::string copy_after, pending_after;
  } cases[] = {
      {"copy alone", true, false, true, "", a},
      {"copy and pending: the check merges them", true, true, false, a, b},
      {"pending alone", false, true, false, "", b},
      {"neither", false, false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    if (c.copy) host.WriteFile("GRIMBO.TMP", a);
    if (c.pending) host.WriteFile("GRIMBO.CRS", b);
    EXPECT_EQ(PutBackCheckCopy(host), c.put_back);
    EXPECT_EQ(host.Exists("GRIMBO.TMP"), c.copy && !c.put_back);
    EXPECT_EQ(host.ReadFile("GRIMBO.TMP"), c.copy_after);
    EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), c.pending_after);
  }
}

TEST(CheckCopyTest, GrimboAfterADeadCheckTakesOverAndPutsTheCopyBack) {
  TestHost host;
  const std::string left = Bytes(MakeCurseRecord("Victor", "Carl", kHeart));
  host.WriteFile("GRIMBO.TMP", left);
  host.WriteFile("GRIMBO.BSY", "");  // left by the dead check, nobody's lock on it
  host.TypeAt(1000, "A\r");          // up to Exit
  GrimboMain(host, 0, nullptr);

  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), left);
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  const std::vector<std::string> expected = {
      "Grimbo 3.1 - [KVB] Productions",
      "Grimbo 3.1 : Busy flag left by a node that is gone -> taken over",
      "Grimbo 3.1 : GRIMBO.TMP of an ended logon check put back as GRIMBO.CRS"};
  EXPECT_EQ(host.log, expected);
}

TEST(CheckCopyTest, ACopyIsLeftAloneWithoutTheFlag) {
  TestHost host;
  host.WriteFile("GRIMBO.TMP", Bytes(MakeCurseRecord("Victor", "Carl", kArm)));
  // A live check holds the flag: GRIMBO is refused and touches nothing.
  const int fd = open(host.PathOf("GRIMBO.BSY").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  host.TypeAt(1000, "\r");
  GrimboMain(host, 0, nullptr);
  close(fd);
  EXPECT_TRUE(host.Exists("GRIMBO.TMP"));
  EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
}

}  // namespace
}  // namespace grimbo
