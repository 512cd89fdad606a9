// FreshFile: a staging name with a link planted at it is never written
// through; a file left there is replaced; an uncommitted file goes again.
#include "common/fresh_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "common/busy_flag.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::WholeFile;

// Runs against real files and symlinks to show that creating a staging file leaves alone whatever
// a link at that name points to. The first test takes FreshFile through a commit and a drop, then
// tries OpenFreshFile; the second lets BusyFlag take its flag past a link. Both read the target
// back to see that it still holds "keep me".
TEST(FreshFileTest, NeverWritesThroughWhatStandsAtTheName) {
  testing::TempDir dir;
  const std::string target = dir / "precious";
  std::ofstream(target) << "keep me";
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a planted link" : "a file left by a crash");
    const std::string staging = dir / "GRIMBO.NEW";
    if (link)
      ASSERT_EQ(symlink(target.c_str(), staging.c_str()), 0);
    else
      std::ofstream(staging) << "stale";
    FreshFile file(staging, 0600);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file.Write("fresh"));
    ASSERT_TRUE(file.Commit(dir / "GRIMBO.CRS"));
    EXPECT_EQ(WholeFile(dir / "GRIMBO.CRS"), "fresh");
    EXPECT_EQ(WholeFile(target), "keep me");
    struct stat st {};
    // lstat looks at the name itself, so even a dangling link would count as present. A link left
    // by the first round would let the second round's ofstream write "stale" into the target.
    EXPECT_NE(lstat(staging.c_str(), &st), 0);
  }
  {
    // The inner scope ends without a Commit, so the destructor has run before the name is looked
    // up.
    FreshFile dropped(dir / "GRIMBO.NEW", 0600);
    ASSERT_TRUE(dropped);
  }
  struct stat st {};
  EXPECT_NE(lstat((dir / "GRIMBO.NEW").c_str(), &st), 0) << "an uncommitted file is removed";

  // The stdio form, as GR_CHECK writes GRIMBO.NEW.
  ASSERT_EQ(symlink(target.c_str(), (dir / "GRIMBO.NEW").c_str()), 0);
  FileHandle handle = OpenFreshFile(dir / "GRIMBO.NEW");
  ASSERT_TRUE(handle);
  std::fputs("new", handle.get());
  ASSERT_TRUE(handle.Close());
  EXPECT_EQ(WholeFile(dir / "GRIMBO.NEW"), "new");
  EXPECT_EQ(WholeFile(target), "keep me");
}

TEST(FreshFileTest, TheBusyFlagsStagingFollowsNoLink) {
  testing::TempDir dir;
  const std::string target = dir / "precious";
  std::ofstream(target) << "keep me";
  const std::string flag = dir / "GRIMBO.BSY";
  ASSERT_EQ(symlink(target.c_str(), (flag + "." + std::to_string(getpid())).c_str()), 0);
  BusyFlag busy(flag);
  EXPECT_EQ(busy.Take(), BusyResult::kTaken);
  EXPECT_EQ(WholeFile(target), "keep me");
  struct stat st {};
  ASSERT_EQ(lstat(flag.c_str(), &st), 0);
  // st comes from lstat, so a symlink moved to the flag's name would fail here.
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
}  // namespace grimbo
