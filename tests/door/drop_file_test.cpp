// Drop files as boards write them: DOOR32.SYS, DOOR.SYS of 52 and of 31
// lines, CR LF and LF; short and broken files give one line naming the file
// and the line; writing back changes only the lines it owns.
#include "door/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/door/sample_drop_files.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::Join;
using testing::Lines;
using testing::With;

// Shared by the tests below and left unchanged by them: With and Lines take their vector by value,
// so each edit works on a copy and no case leaks into the next.
const testing::DropLines kDoor32 = testing::Door32Sample();
const testing::DropLines kDoorSys52 = testing::DoorSysSample();

// One input and the values it must give. The cases fill it by position, and security, minutes and
// node are neighbouring ints, so a swapped pair would still compile. An empty KB value means the
// file gives none, which is not the same as 0.
struct Good {
  const char* what;
  std::string bytes;
  DropFileFormat format;
  std::string real_name, alias;
  int security, minutes, node;
  bool ansi;
  std::optional<std::int32_t> kb_today, kb_per_day;
};

TEST(DropFile, ReadsThePublishedLayouts) {
  // clang-format off
  const Good cases[] = {
      {"DOOR32.SYS, CR LF", Join(kDoor32, "\r\n"), DropFileFormat::kDoor32Sys, "Ann Example",
       "Annie", 50, 45, 3, true, {}, {}},
      {"DOOR32.SYS, LF, no end on the last line", Join(kDoor32, "\n", false),
       DropFileFormat::kDoor32Sys, "Ann Example", "Annie", 50, 45, 3, true, {}, {}},
      {"DOOR32.SYS, ASCII caller, padded fields", Join(With(With(kDoor32, 10, "0"), 6, "  Ann  "), "\n"),
       DropFileFormat::kDoor32Sys, "Ann", "Annie", 50, 45, 3, false, {}, {}},
      {"DOOR32.SYS, time gone", Join(With(kDoor32, 9, "-3"), "\n"), DropFileFormat::kDoor32Sys,
       "Ann Example", "Annie", 50, 0, 3, true, {}, {}},
      {"DOOR.SYS of 52, CR LF", Join(kDoorSys52, "\r\n"), DropFileFormat::kDoorSys, "Bob Sample",
       "Bobby", 110, 126, 2, true, 120, 500},
      {"DOOR.SYS of 52, LF, no graphics", Join(With(kDoorSys52, 20, "NG"), "\n"),
       DropFileFormat::kDoorSys, "Bob Sample", "Bobby", 110, 126, 2, false, 120, 500},
      {"DOOR.SYS of 31, CR LF", Join(Lines(kDoorSys52, 31), "\r\n"), DropFileFormat::kDoorSys,
       "Bob Sample", "", 110, 126, 2, true, 120, 500},
      {"DOOR.SYS of 31, LF, 7E", Join(With(Lines(kDoorSys52, 31), 20, "7E"), "\n", false),
       DropFileFormat::kDoorSys, "Bob Sample", "", 110, 126, 2, false, 120, 500},
  };
  // clang-format on
  for (const Good& c : cases) {
    // All cases share the checks below, so without this a failure would not tell which layout it
    // came from.
    SCOPED_TRACE(c.what);
    // The name DROP gives no hint of the layout, so the format has to be recognised from the bytes
    // alone.
    const DropFile file = ParseDropFile("/bbs/node3/DROP", c.bytes);
    EXPECT_EQ(file.format, c.format);
    EXPECT_EQ(file.real_name, c.real_name);
    EXPECT_EQ(file.alias, c.alias);
    EXPECT_EQ(file.security_level, c.security);
    EXPECT_EQ(file.minutes_left, c.minutes);
    EXPECT_EQ(file.node, c.node);
    EXPECT_EQ(file.ansi, c.ansi);
    // These compare optionals: an empty one equals only another empty one, so a DOOR32.SYS read as
    // 0 KB would fail here.
    EXPECT_EQ(file.kb_today, c.kb_today);
    EXPECT_EQ(file.kb_per_day, c.kb_per_day);
  }
}

// The error is the start of the expected message, not the whole of it, so a case may stop early,
// as the node cases do before the allowed range.
struct Bad {
  const char* what;
  std::string bytes;
  std::string error;
};

TEST(DropFile, ABrokenFileIsOneLineNamingFileAndLine) {
  // clang-format off
  const Bad cases[] = {
      {"empty", "", "/bbs/DROP line 1: missing: the file is empty"},
      {"DOOR32.SYS cut short", Join(Lines(kDoor32, 8), "\r\n"),
       "/bbs/DROP line 9: missing: DOOR32.SYS has 11 lines, and the file ends after line 8"},
      {"DOOR.SYS cut short", Join(Lines(kDoorSys52, 20), "\n"),
       "/bbs/DROP line 21: missing: DOOR.SYS has 52 lines (31 in its older form), and the file "
       "ends after line 20"},
      {"neither layout", "hello\nworld\n",
       "/bbs/DROP line 1: \"hello\" is neither the comm port of DOOR.SYS"},
      {"security not a number", Join(With(kDoor32, 8, "high"), "\n"),
       "/bbs/DROP line 8: security level \"high\" is not a whole number from 0 to 32767"},
      {"emulation out of range", Join(With(kDoor32, 10, "7"), "\n"),
       "/bbs/DROP line 10: emulation \"7\" is not a whole number from 0 to 4"},
      {"node zero", Join(With(kDoor32, 11, "0"), "\n"), "/bbs/DROP line 11: node \"0\""},
      {"no name at all", Join(With(With(kDoor32, 6, " "), 7, ""), "\n"),
       "/bbs/DROP line 6: no real name and no alias"},
      {"minutes with junk", Join(With(kDoorSys52, 19, "12x"), "\r\n"),
       "/bbs/DROP line 19: minutes left \"12x\" is not a whole number"},
      {"unknown graphics mode, control bytes not echoed", Join(With(kDoorSys52, 20, "\x1b[2J"), "\n"),
       "/bbs/DROP line 20: graphics mode \"?[2J\" is not GR, NG or 7E"},
      {"KB today negative", Join(With(kDoorSys52, 30, "-5"), "\n"),
       "/bbs/DROP line 30: KB downloaded today \"-5\" is not a whole number from 0 to 2147483647"},
      {"a NUL inside the real name", Join(With(kDoor32, 6, std::string("Mildred Hexley\0decoy", 20)), "\r\n"),
       "/bbs/DROP line 6: the name \"Mildred Hexley?decoy\" holds the control byte 0x00"},
      {"an ESC inside the alias", Join(With(kDoorSys52, 36, "Bo\x1b[2Jbby"), "\r\n"),
       "/bbs/DROP line 36: the name \"Bo?[2Jbby\" holds the control byte 0x1B"},
      {"a CR inside a DOOR.SYS name", Join(With(kDoorSys52, 10, "Bob\rSample"), "\r\n"),
       "/bbs/DROP line 10: the name \"Bob?Sample\" holds the control byte 0x0D"},
      {"comm type unknown", Join(With(kDoor32, 1, "3"), "\n"),
       "/bbs/DROP line 1: comm type \"3\" is not a whole number from 0 to 2"},
      {"node beyond a board's 255", Join(With(kDoor32, 11, "256"), "\n"), "/bbs/DROP line 11: node \"256\""},
      {"DORINFO1.DEF cut short", "BBS\nSy\nSop\nCOM1\n19200 BAUD,N,8,1\n0\nJOE\n",
       "/bbs/DROP line 8: missing: DORINFO1.DEF has 13 lines"},
  };
  // clang-format on
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    // Caught by hand because the message itself is checked. ADD_FAILURE is reached only when
    // nothing was thrown, and it does not end the test, so the remaining cases still run.
    try {
      ParseDropFile("/bbs/DROP", c.bytes);
      ADD_FAILURE() << "read without error";
    } catch (const DropFileError& e) {
      const std::string what = e.what();
      // substr cuts the message to the length of the expected start. A message shorter than that
      // is taken whole and fails the comparison.
      EXPECT_EQ(what.substr(0, c.error.size()), c.error) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

// With no file there is no line to name, so the message has the path and the system's reason
// instead. The new temporary directory ensures that the file is absent.
TEST(DropFile, AMissingFileNamesTheFile) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/DOOR32.SYS";
  try {
    ReadDropFile(path);
    ADD_FAILURE() << "read without error";
  } catch (const DropFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              path + ": cannot read the drop file: No such file or directory");
  }
}

// The device never reaches an end of file and the directory holds no text, so both must be refused
// for what they are, before their content counts.
TEST(DropFile, ReadsOnlyARegularFileOfAtMost64Kb) {
  testing::TempDir dir;
  const std::string big = dir.path() + "/DOOR32.SYS";
  {
    std::FILE* f = std::fopen(big.c_str(), "wb");
    // The text starts as a valid DOOR32.SYS, so only its size can be the reason for refusal: the
    // padding alone fills the limit, and the sample's own bytes push it over.
    const std::string text = Join(kDoor32, "\r\n") + std::string(kMaxDropFileBytes, ' ');
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/dev/zero", "/dev/zero: the drop file is not a regular file"},
      {dir.path(), dir.path() + ": the drop file is not a regular file"},
      {big, big + ": the drop file is longer than 64 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ReadDropFile(c.path);
      ADD_FAILURE() << "read without error";
    } catch (const DropFileError& e) {
      // Here the whole message is compared, which also shows that no line number is added to an
      // error about the file as a whole.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST(DropFile, BothKbLinesZeroMeanNotGiven) {
  const DropFile file =
      ParseDropFile("DOOR.SYS", Join(With(With(kDoorSys52, 30, "0"), 31, "0"), "\r\n"));
  EXPECT_EQ(file.kb_today, std::nullopt);
  EXPECT_EQ(file.kb_per_day, std::nullopt);
  const DropFile some = ParseDropFile("DOOR.SYS", Join(With(kDoorSys52, 30, "0"), "\r\n"));
  EXPECT_EQ(some.kb_today, 0);
  EXPECT_EQ(some.kb_per_day, 500);
}

TEST(DropFile, WriteBackChangesOnlyTimeAndKb) {
  // DOOR.SYS: seconds, minutes and KB today; CR LF kept, the rest byte for byte.
  const DropFile sys = ParseDropFile("DOOR.SYS", Join(kDoorSys52, "\r\n"));
  testing::DropLines want = With(With(With(kDoorSys52, 18, "6000"), 19, "100"), 30, "170");
  EXPECT_EQ(WriteBackText(sys, 100, 170), Join(want, "\r\n"));
  // A board's "no limit" of 2,147,483,647 minutes: the seconds, counted in 64
  // bits, are clamped to the field, never wrapped negative.
  EXPECT_EQ(
      WriteBackText(sys, 2147483647, 0),
      Join(With(With(With(kDoorSys52, 18, "2147483647"), 19, "2147483647"), 30, "0"), "\r\n"));

  // DOOR32.SYS: minutes only; a last line without its end stays so.
  const DropFile d32 = ParseDropFile("DOOR32.SYS", Join(With(kDoor32, 3, " 38400 "), "\n", false));
  // DOOR32.SYS has no KB line, so the 999 must leave no trace. The spaces kept around 38400 show
  // that untouched lines are copied as they were read, not rebuilt from trimmed values.
  EXPECT_EQ(WriteBackText(d32, 0, 999),
            Join(With(With(kDoor32, 3, " 38400 "), 9, "0"), "\n", false));
}

// The round trip through the disk, with the DOOR.SYS of 31 lines: it must come back with 31 lines,
// not filled up to 52.
TEST(DropFile, WriteBackReplacesTheFile) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/DOOR.SYS";
  const std::string text = Join(Lines(kDoorSys52, 31), "\n");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const DropFile file = ReadDropFile(path);
  // No path is passed: the DropFile remembers where it was read from, and that file is the one
  // replaced.
  WriteBackDropFile(file, 90, 200);
  const DropFile again = ReadDropFile(path);
  EXPECT_EQ(again.minutes_left, 90);
  EXPECT_EQ(again.seconds_left, 5400);
  EXPECT_EQ(again.kb_today, 200);
  EXPECT_EQ(again.lines.size(), 31u);
}

TEST(DropFile, WriteBackKeepsTheModeAndFollowsNoLink) {
  testing::TempDir dir;
  const std::string drop = dir.path() + "/DOOR.SYS";
  const std::string moduser = dir.path() + "/MODUSER.DAT";
  const std::string target = dir.path() + "/precious";
  const auto write = [](const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  write(drop, Join(kDoorSys52, "\r\n"));
  // Replacing a file by a new copy can easily give it the default mode, which often lets others
  // read it. The 0600 set here has to survive the write.
  chmod(drop.c_str(), 0600);  // line 14 holds the caller's password
  write(target, "keep me");
  // Links planted where the new copies are staged.
  ASSERT_EQ(symlink(target.c_str(), (drop + ".new").c_str()), 0);
  // A writer that simply opened the staging name would go through the link and overwrite the
  // target, so both writers get one planted in their way.
  ASSERT_EQ(symlink(target.c_str(), (moduser + ".new").c_str()), 0);

  WriteBackDropFile(ReadDropFile(drop), 90, 200);
  WriteModUser(moduser, -3);

  struct stat st {};
  // lstat looks at the name itself. stat would follow a link left in place of the file and report
  // the regular file behind it.
  ASSERT_EQ(lstat(drop.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadDropFile(drop).minutes_left, 90);
  ASSERT_EQ(lstat(moduser.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::FILE* f = std::fopen(target.c_str(), "rb");
  char buffer[16] = {};
  // Up to 16 bytes are asked for, so anything added to the 7 bytes of "keep me" would show in the
  // count. The zeroed buffer keeps the text terminated for the comparison below.
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 7u);
  std::fclose(f);
  EXPECT_STREQ(buffer, "keep me");
  // lstat succeeds even on a link, so its failure means that the planted link is gone as well, not
  // just a staged copy.
  EXPECT_NE(lstat((drop + ".new").c_str(), &st), 0) << "no staging file is left";
}

// Eight empty lines put the number on line nine. No change is still written, as a plain 0, so the
// line is never left blank.
TEST(DropFile, ModUserHoldsTheMinuteChangeOnLineNine) {
  EXPECT_EQ(ModUserText(-12), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n-12\r\n");
  EXPECT_EQ(ModUserText(0), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n");
}

}  // namespace
}  // namespace grimbo
