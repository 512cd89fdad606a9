// PendingRewrite left open by an exception: its way out touches no file, and
// the files are what a kill leaves, so the next holder of the busy flag keeps
// every record pending.
#include "common/pending_rewrite.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/body_part.h"
#include "common/curse_recovery.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

TEST(PendingRewriteTest, UnwoundUnfinishedItTouchesNoFileAndTheNextHolderKeepsEveryRecord) {
  testing::TestHost host;
  const std::string pending = testing::RecordBytes(
      {MakeCurseRecord("Olga", "A", kHead), MakeCurseRecord("Victor Victim", "B", kArm)});
  host.WriteFile("GRIMBO.CRS", pending);
  int steps_on_the_way_out = 0;
  try {
    PendingRewrite rewrite(host, "Gr_Check 3.1 : ");
    ASSERT_EQ(rewrite.Begin(), PendingRewrite::Start::kReady);
    CurseRecord record;
    ASSERT_TRUE(rewrite.Next(record));
    host.faults.on_step = [&](int, FileStep, std::string_view) { ++steps_on_the_way_out; };
    throw std::runtime_error("unwound");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(steps_on_the_way_out, 0);
  EXPECT_TRUE(host.Exists("GRIMBO.JNL"));
  EXPECT_TRUE(host.Exists("GRIMBO.TMP"));

  host.faults.on_step = nullptr;
  EXPECT_TRUE(RecoverCurseFiles(host, "Gr_Check 3.1 : "));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), pending);
  EXPECT_FALSE(host.Exists("GRIMBO.JNL"));
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
}

}  // namespace
}  // namespace grimbo
