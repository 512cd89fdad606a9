// The drop files of twelve writers' worth of boards, rebuilt from each
// board's own writer (source or manual; tests/door/corpus/, values
// invented): each is read as the board meant it, and each the door accepts
// carries its caller through GRIMBO to the cheapest curse, paid in the file
// written back. The three that are broken are refused with one line.
//
// Sources, one folder each:
//   synchronet   SynchronetBBS/sbbs src/sbbs3/xtrn_sec.cpp, sbbs_t::xtrndat (DOOR.SYS,
//                DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT); a native door, LF line ends
//   wwiv         wwivbbs/wwiv bbs/dropfile.cpp (2016): DOOR32.SYS line 9 in seconds,
//                DOOR.SYS lines 30 and 31 both 0, CHAIN.TXT's "%8ld.00" seconds
//   enigma       NuSkooler/enigma-bbs core/dropfile.js: DOOR32.SYS comm type 2 with
//                handle -1 whatever the I/O, DORINFO's first word twice
//   icyboard     mkrueger/icy_board crates/icy_board_engine/src/icy_board/doors/
//                (door_sys.rs leaves out line 5, dorinfo_x.rs adds three lines)
//   remoteaccess the RemoteAccess documentation's examples as icy_board quotes them
//                (its DOOR.SYS example leaves out the password and conference lines)
//   mystic       the DOOR32.SYS revision 1 text by Mystic's author
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>

#include "common/curse_record.h"
#include "door/drop_file.h"
#include "tests/door/curse_in_grimbo.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

struct Corpus {
  const char* file;  ///< under tests/door/corpus
  DropFileFormat format;
  const char* real_name;
  const char* alias;
  int security;
  std::int64_t minutes;
  std::optional<std::int32_t> kb_today, kb_per_day;
  bool ansi;
  int node;           ///< 0: the file names none
  const char* user;   ///< the USERS.DB user who places the curse
  int minutes_after;  ///< minutes written back after the head's 1 minute
  const char* error;  ///< for a file rightly refused: the line after its path
};

constexpr auto kD32 = DropFileFormat::kDoor32Sys;
constexpr auto kDs = DropFileFormat::kDoorSys;
constexpr auto kDi = DropFileFormat::kDorInfo;
constexpr auto kCt = DropFileFormat::kChainTxt;

// clang-format off
const Corpus kCorpus[] = {
    {"synchronet/DOOR.SYS", kDs, "Sable Tooth", "Sable Tooth", 30, 60, {}, {}, true, 2, "Sable Tooth", 59, ""},
    {"synchronet/DOOR32.SYS", kD32, "Sally Toothe", "Sable Tooth", 30, 60, {}, {}, true, 2, "Sally Toothe", 59, ""},
    {"synchronet/DORINFO2.DEF", kDi, "SABLE TOOTH", "", 30, 60, {}, {}, true, 2, "SABLE TOOTH", 59, ""},
    {"synchronet/CHAIN.TXT", kCt, "SALLY TOOTHE", "SABLE TOOTH", 30, 60, {}, {}, true, 0, "SALLY TOOTHE", 59, ""},
    {"wwiv/DOOR.SYS", kDs, "Wendy Wirth", "WIRTHLESS", 50, 59, {}, {}, true, 3, "Wendy Wirth", 58, ""},
    // Seconds on line 9: more than a day, so the day's 120 minutes of level 50 stand in.
    {"wwiv/DOOR32.SYS", kD32, "Wendy Wirth", "WIRTHLESS", 50, 3540, {}, {}, true, 3, "Wendy Wirth", 119, ""},
    {"wwiv/DORINFO1.DEF", kDi, "WIRTHLESS", "", 50, 59, {}, {}, true, 0, "WIRTHLESS", 58, ""},
    {"wwiv/CHAIN.TXT", kCt, "Wendy Wirth", "WIRTHLESS", 50, 59, {}, {}, true, 0, "Wendy Wirth", 58, ""},
    {"enigma/DOOR.SYS", kDs, "Ophelia Night", "nightowl", 30, 256, 0, 999999, true, 1, "Ophelia Night", 255, ""},
    {"enigma/door32.sys", kD32, "Ophelia Night", "nightowl", 30, 546, {}, {}, true, 1, "Ophelia Night", 545, ""},
    {"enigma/DORINFO1.DEF", kDi, "nightowl", "", 30, 546, {}, {}, true, 0, "nightowl", 545, ""},
    {"icyboard/door32.sys", kD32, "Ivy Board", "ivy", 20, 45, {}, {}, true, 1, "Ivy Board", 44, ""},
    {"icyboard/DOOR.SYS", kDs, "", "", 0, 0, {}, {}, false, 0, "", 0,
     " line 19: minutes left \"GR\" is not a whole number from -2147483648 to 2147483647"},
    {"icyboard/DORINFO1.DEF", kDi, "", "", 0, 0, {}, {}, false, 0, "", 0,
     " line 11: security level \"Board\" is not a whole number from 0 to 32767"},
    {"remoteaccess/DORINFO1.DEF", kDi, "JOHN PARLIN", "", 100, 60, {}, {}, true, 0, "JOHN PARLIN", 59, ""},
    {"remoteaccess/DOOR.SYS", kDs, "", "", 0, 0, {}, {}, false, 0, "", 0,
     " line 19: minutes left \"GR\" is not a whole number from -2147483648 to 2147483647"},
    {"mystic/door32.sys", kD32, "Rhea Coyle", "r00t", 255, 58, {}, {}, true, 1, "Rhea Coyle", 57, ""},
};
// clang-format on

void PrintTo(const Corpus& c, std::ostream* out) { *out << c.file; }

class DropFileCorpus : public ::testing::TestWithParam<Corpus> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
    std::ofstream(dir / "GRIMBO.INI") << "PinCostKBHead=10\nPinCostTimeHead=1\n";
    const std::string& file = GetParam().file;
    drop = dir / file.substr(file.find('/') + 1);
    std::ofstream(drop, std::ios::binary)
        << WholeFile(std::string(GRIMBO_DOOR_CORPUS) + "/" + file);
  }

  TempDir dir;
  std::string drop;
};

TEST_P(DropFileCorpus, ReadAsTheBoardMeantItAndCarriedToACurse) {
  const Corpus& c = GetParam();
  if (*c.error != '\0') {
    EXPECT_THROW(ReadDropFile(drop), DropFileError);
    const CommandResult call =
        RunGrimboCommand({"--sysdir", dir.path(), "door", "GRIMBO", "--dropfile", drop}, "\r");
    EXPECT_EQ(call.status, 1);
    EXPECT_EQ(call.err, "grimbo: " + drop + c.error + "\n");
    EXPECT_EQ(call.out, "");
    return;
  }
  const DropFile read = ReadDropFile(drop);
  EXPECT_EQ(read.format, c.format);
  EXPECT_EQ(read.real_name, c.real_name);
  EXPECT_EQ(read.alias, c.alias);
  EXPECT_EQ(read.security_level, c.security);
  EXPECT_EQ(read.minutes_left, c.minutes);
  EXPECT_EQ(read.kb_today, c.kb_today);
  EXPECT_EQ(read.kb_per_day, c.kb_per_day);
  EXPECT_EQ(read.ansi, c.ansi);
  EXPECT_EQ(read.node, c.node);

  PtySession call({"--sysdir", dir.path(), "door", "GRIMBO", "--dropfile", drop, "--charset",
                   "utf8", "--write-back", "--moduser", dir / "MODUSER.DAT"});
  ASSERT_TRUE(CurseInGrimbo(call, "Esme Nightshade"));

  const CurseRecord placed = MakeCurseRecord("Esme Nightshade", c.user, 0);
  EXPECT_EQ(WholeFile(dir / "GRIMBO.CRS"), RecordBytes(placed));
  const DropFile back = ReadDropFile(drop);
  EXPECT_EQ(back.minutes_left, c.minutes_after);
  // DOOR.SYS line 30: the board's KB of today (0 when it gave none) and the head's 10.
  if (c.format == kDs) {
    EXPECT_EQ(back.kb_today, c.kb_today.value_or(0) + 10);
  }
  EXPECT_EQ(WholeFile(dir / "MODUSER.DAT"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n-1\r\n");
}

std::string CaseName(const ::testing::TestParamInfo<Corpus>& info) {
  std::string name;
  for (const char ch : std::string(info.param.file))
    name += (std::isalnum(static_cast<unsigned char>(ch)) != 0) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Boards, DropFileCorpus, ::testing::ValuesIn(kCorpus), CaseName);

}  // namespace
}  // namespace grimbo::testing
