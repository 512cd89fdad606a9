// GR_CHECK on the scripted host: which curses are applied, what the notice
// shows, what the caller loses and what stays pending.
#include "check/gr_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/busy_flag.h"
#include "common/curse_record.h"
#include "common/screen_texts.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_expect.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

using testing::ExpectColourText;
using testing::ExpectPlain;
using testing::RecordBytes;
using testing::TestHost;

// Declared ahead of its definition because StillPendingIn, just below, already calls it.
std::vector<CurseRecord> Records(const std::string& bytes);
// Takes the host as a parameter so that tests outside the GrCheckTest fixture can decode their
// pending file as well.
std::vector<CurseRecord> StillPendingIn(const TestHost& host) {
  return Records(host.ReadFile("GRIMBO.CRS"));
}

// Reads raw file bytes back as records. The integer division rounds down, so a torn record at the
// end is left out, and the copy length comes from the record count rather than from bytes.size(),
// which keeps memcpy inside the vector. The plain byte copy relies on CurseRecord staying
// trivially copyable.
std::vector<CurseRecord> Records(const std::string& bytes) {
  std::vector<CurseRecord> out(bytes.size() / sizeof(CurseRecord));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(CurseRecord));
  return out;
}

// Fixture for the runs without SharedPlay. Each body part has its own pair of KB and minutes, so a
// log line alone tells which curse was applied: 5 min and 100 KB can only be the head, 10 and 200
// the arm, 25 and 300 the heart.
class GrCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Curses are matched against this name, so records for "Victor Victim" hit the caller and
    // those for Olga must survive the run.
    host.Data().user.name = "Victor Victim";
    host.WriteIni(
        "PinDamKBHead=100\nPinDamTimeHead=5\nPinDamKBArm=200\nPinDamTimeArm=10\n"
        "PinDamKBHeart=300\nPinDamTimeHeart=25\nPinDamKBGroin=400\nPinDamTimeGroin=20\n"
        "MinTime=10\nAnonStr=Somebody\n");
  }
  void Pending(const std::vector<CurseRecord>& records) {
    host.WriteFile("GRIMBO.CRS", RecordBytes(records));
  }
  std::vector<CurseRecord> StillPending() { return Records(host.ReadFile("GRIMBO.CRS")); }
  // Calls the program's entry point in-process with no arguments. A test must Type one Enter for
  // each notice it expects; with none left, the wait ends in ModuleEnded.
  int Run() { return GrCheckMain(host, 0, nullptr); }

  TestHost host;
};

// The three bad values show both fallbacks: "lots" and "yes" have no leading digits and count as
// 0, while "10m" keeps its leading 10. The run still goes on with the values so obtained, so the
// head curse costs 5 min and 0 KB.
TEST_F(GrCheckTest, EachValueThatIsNotANumberIsLoggedOnceARun) {
  host.WriteIni("PinDamKBHead=lots\nPinDamTimeHead=5\nMinTime=10m\nSharedPlay=yes\n");
  Pending({MakeCurseRecord("Victor Victim", "Carl", kHead)});
  host.Type("\r");
  Run();
  // Comparing the whole vector pins the order too: SharedPlay is reported first although it stands
  // last in the INI text, and the damage line comes after the complaints.
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "Gr_Check 3.1 : GRIMBO.INI SharedPlay=yes is not a number -> 0 used",
                          "Gr_Check 3.1 : GRIMBO.INI PinDamKBHead=lots is not a number -> 0 used",
                          "Gr_Check 3.1 : GRIMBO.INI MinTime=10m is not a number -> 10 used",
                          "Gr_Check 3.1 : Substracting 5 min and 0 KB from user",
                      }));
}

TEST_F(GrCheckTest, MinTimeLimitsTheMinutesTaken) {
  struct {
    // "taken" is the figure expected in the log and may be negative; "after" is left minus taken,
    // for example 5 - (-5) = 10.
    int left, part, taken, after;
  } cases[] = {
      {30, kHeart, 20, 10},   // damage 25 would leave 5: only 20 are taken
      {100, kGroin, 20, 80},  // damage 20, plenty left: all of it
      {5, kGroin, -5, 10},    // already below MinTime: raised to it
  };
  for (const auto& c : cases) {
    // A fresh host for each case, hiding the fixture's, so that minutes, log and screen of one
    // case cannot leak into the next.
    TestHost host;
    host.Data().user.name = "Victor Victim";
    // PinDamKBGroin is left out on purpose of the expectation below: a missing key counts as 0 KB
    // and, unlike a malformed one, adds no log line.
    host.WriteIni("PinDamTimeHeart=25\nPinDamKBHeart=300\nPinDamTimeGroin=20\nMinTime=10\n");
    host.WriteFile("GRIMBO.CRS", RecordBytes({MakeCurseRecord("Victor Victim", "Carl", c.part)}));
    host.minutes_left = c.left;
    host.Type("\r");
    GrCheckMain(host, 0, nullptr);
    EXPECT_EQ(host.minutes_left, c.after) << c.left;
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], "Gr_Check 3.1 : Substracting " + std::to_string(c.taken) + " min and " +
                               (c.part == kHeart ? "300" : "0") + " KB from user");
    // The notice shows the configured damage, not what was taken.
    EXPECT_EQ(host.screen().Text(9, 27, 19),
              c.part == kHeart ? "which means that 25" : "which means that 20");
  }
}

// The second record spells the victim in lower case and must still match, since names are compared
// without regard to case. Olga's record sits between the two, so the rewrite has to drop the
// records on both sides of it.
TEST_F(GrCheckTest, TwoCursesInFileOrderAndTheOtherStays) {
  const auto other = MakeCurseRecord("Olga Other", "Carl", kArm);
  Pending({MakeCurseRecord("Victor Victim", "Carl", kHeart), other,
           MakeCurseRecord("victor victim", "Dora", kHead)});
  host.minutes_left = 40;
  host.Data().user.kb_downloaded_today = 50;
  // One Enter for each of the two notices.
  host.Type("\r\r");
  Run();
  // Heart takes 25 (40 -> 15), then Head 5 (15 -> 10), limited against what the first left.
  EXPECT_EQ(host.minutes_left, 10);
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 50 + 300 + 100);
  // The host is told about changed limits once for each applied curse, not once for the run.
  EXPECT_EQ(host.limits_changed, 2);
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0], "Gr_Check 3.1 : Substracting 25 min and 300 KB from user");
  EXPECT_EQ(host.log[1], "Gr_Check 3.1 : Substracting 5 min and 100 KB from user");
  // The last notice stays on screen.
  EXPECT_EQ(host.screen().Text(8, 27, 31), "Dora has cursed you in the head");
  const auto left = StillPending();
  ASSERT_EQ(left.size(), 1u);
  // The kept record is compared byte for byte, so the rewrite may not normalise or re-encode the
  // curses of other callers.
  EXPECT_EQ(std::memcmp(&left[0], &other, sizeof other), 0);
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

// Coordinates here are column, then row. The banner fills the left side from column 1 and the
// message starts at column 27. The screen is checked after Enter, so the notice and its prompt
// have to remain standing once the caller has answered.
TEST_F(GrCheckTest, NoticeScreenCellByCell) {
  Pending({MakeCurseRecord("Victor Victim", "Carl Curser", kHeart)});
  host.Type("\r");
  Run();
  const ScreenModel& s = host.screen();
  ExpectColourText(s, 1, 1, kBannerRule);
  ExpectColourText(s, 1, 2, kBannerLogo, 0x08);  // the rule leaves 0x08
  ExpectColourText(s, 1, 3, kBannerRule);
  ExpectColourText(s, 1, 4, "@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08▄"_cp437);
  ExpectColourText(s, 1, 8,
                   "@X0F█@X07██@X08█     @X6E▀@X60.@X06█@X60.@X6E▀@X06     @X0F█@X07██@X08█"_cp437);
  ExpectColourText(s, 1, 12, "@X0F█@X07██@X08█  @X04█▌███████▐@XCF @X0F  █@X07██@X08█"_cp437);
  ExpectColourText(s, 1, 19,
                   "@X0F█@X07██@X08█   @X40▀@X4F▀▀▀@X0F @X4F▀▀▀@X40▀@X0F   █@X07██@X08█"_cp437);
  ExpectColourText(s, 1, 23, "@X0F▀@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437);
  // The pin in the heart, row 11 otherwise as drawn.
  ExpectColourText(s, 1, 11,
                   "@X0F█@X07██@X08█  @X04█████@XCF @X04█@XCF/@X04███  @X0F█@X07██@X08█"_cp437);
  ExpectPlain(s, 27, 6, "It seems that you're not very popular...", 0x07);
  ExpectColourText(s, 27, 8, "@X0FCarl Curser@X07 has cursed you in the @X0Eheart@X07,");
  ExpectColourText(s, 27, 9, "@X07which means that @X0B25@X07 min and @X0B300@X07 KB will be");
  ExpectPlain(s, 27, 10, "substracted from your limits today.", 0x07);
  ExpectColourText(s, 29, 14, kContinuePromptText);
}

TEST_F(GrCheckTest, AnonymousCurserShowsAnonStr) {
  // The entry is in lower case while the curse says "Carl Curser": the list of anonymous cursers
  // is matched without regard to case.
  host.WriteFile("GRIMBO.ANO", "carl curser\n");
  Pending({MakeCurseRecord("Victor Victim", "Carl Curser", kArm)});
  host.Type("\r");
  Run();
  ExpectColourText(host.screen(), 27, 8, "@X0FSomebody@X07 has cursed you in the @X0Earm");

  TestHost quiet;  // no AnonStr: the line begins with the rest of the sentence
  quiet.Data().user.name = "Victor Victim";
  quiet.WriteFile("GRIMBO.ANO", "Carl Curser\n");
  quiet.WriteFile("GRIMBO.CRS",
                  RecordBytes({MakeCurseRecord("Victor Victim", "Carl Curser", kArm)}));
  quiet.Type("\r");
  GrCheckMain(quiet, 0, nullptr);
  // With an empty AnonStr nothing stands in for the name, and the real one must not show either.
  // The 23 cells from column 27 therefore begin with the blank that otherwise follows the name.
  EXPECT_EQ(quiet.screen().Text(8, 27, 23), " has cursed you in the ");
}

// The alias has to be filled from the name before the matching starts. Only then does the second
// record hit, and only then is there no empty alias that could equal the empty victim of the first
// record.
TEST_F(GrCheckTest, AliasModeFillsAnEmptyAliasAndMatchesByIt) {
  host.WriteIni("AliasMode=1\nPinDamKBHead=1\n");
  Pending({MakeCurseRecord("", "Carl", kHead), MakeCurseRecord("Victor Victim", "Carl", kHead)});
  host.Type("\r");
  Run();
  EXPECT_EQ(host.Data().user.alias, "Victor Victim");
  EXPECT_EQ(host.log.size(), 1u);
  const auto left = StillPending();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(FieldText(left[0].victim), "");  // an empty victim never matches
}

TEST_F(GrCheckTest, WithoutAliasModeAnAliasIsStillFilledAndNamesMatch) {
  host.Data().user.alias = "";
  // Case is ignored in names but blanks are not trimmed. No Enter is typed, so a wrong match would
  // also show up as a ModuleEnded thrown from Run.
  Pending({MakeCurseRecord("Victor Victim ", "Carl", kHead)});  // a trailing blank differs
  Run();
  EXPECT_EQ(host.Data().user.alias, "Victor Victim");
  EXPECT_EQ(StillPending().size(), 1u);
}

// Two neighbouring cases with different results: an empty GRIMBO.CRS is still there and empty
// afterwards, while a missing one stays missing. Neither may leave a working file or the busy flag
// behind.
TEST_F(GrCheckTest, EmptyPendingFileIsMadeAnewAndMissingOneIsNotCreated) {
  host.WriteFile("GRIMBO.CRS", "");
  Run();
  EXPECT_TRUE(host.Exists("GRIMBO.CRS"));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), "");
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_TRUE(host.log.empty());

  TestHost fresh;
  GrCheckMain(fresh, 0, nullptr);
  EXPECT_FALSE(fresh.Exists("GRIMBO.CRS"));
  EXPECT_FALSE(fresh.Exists("GRIMBO.BSY"));
}

TEST_F(GrCheckTest, LeftoverCopyIsProcessedBeforeThePendingFile) {
  // Stands for a run that was cut short after the pending file had become its working copy, with
  // newer curses arriving since.
  host.WriteFile("GRIMBO.TMP", RecordBytes({MakeCurseRecord("Olga", "A", kHead),
                                            MakeCurseRecord("Victor Victim", "Older", kHead)}));
  Pending({MakeCurseRecord("Victor Victim", "Newer", kArm), MakeCurseRecord("Olga", "B", kArm)});
  host.Type("\r\r");
  Run();
  ASSERT_EQ(host.log.size(), 3u);
  EXPECT_EQ(host.log[0], "Gr_Check 3.1 : Recovering GRIMBO.TMP of an earlier run");
  // The order of the two damage lines proves the order of work: the head curse by "Older" comes
  // from GRIMBO.TMP, the arm curse by "Newer" from GRIMBO.CRS.
  EXPECT_EQ(host.log[1], "Gr_Check 3.1 : Substracting 5 min and 100 KB from user");
  EXPECT_EQ(host.log[2], "Gr_Check 3.1 : Substracting 10 min and 200 KB from user");
  const auto left = StillPending();
  ASSERT_EQ(left.size(), 2u);
  // The survivors of both files end up in one pending file, those of the leftover copy first, so
  // the age order holds for the next run.
  EXPECT_EQ(FieldText(left[0].curser), "A");
  EXPECT_EQ(FieldText(left[1].curser), "B");
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
}

// Damage is stored before its notice is shown. A hang-up at the first notice thus costs the caller
// that curse once, while the ones behind it go back to the pending file.
TEST_F(GrCheckTest, HangUpDuringEnterLosesNoPendingCurse) {
  Pending({MakeCurseRecord("Victor Victim", "First", kHead), MakeCurseRecord("Olga", "X", kArm),
           MakeCurseRecord("Victor Victim", "Second", kArm)});
  // No Enter is ever typed: the caller hangs up at the first notice.
  EXPECT_THROW(Run(), ModuleEnded);
  EXPECT_EQ(host.log.size(), 1u);  // only the first curse was taken
  const auto left = StillPending();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(FieldText(left[0].curser), "X");
  EXPECT_EQ(FieldText(left[1].curser), "Second");
  // The clean-up must also happen while ModuleEnded passes through; a leftover here would make the
  // next logon recover a copy or take over a flag for no reason.
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

TEST_F(GrCheckTest, AStoreThatFailsKeepsThatCurseAndTheLaterOnesPending) {
  // USERS.DB stays locked by another node from the second curse on.
  Pending({MakeCurseRecord("Victor Victim", "First", kHead), MakeCurseRecord("Olga", "X", kArm),
           MakeCurseRecord("Victor Victim", "Second", kArm),
           MakeCurseRecord("Victor Victim", "Third", kHead)});
  int commits = 0;
  // The hook sees each step with its running number. Setting fail_at to the number of the step in
  // progress makes that very step fail, so the second commit is hit without knowing how many file
  // steps precede it.
  host.faults.on_step = [&](int n, FileStep step, std::string_view) {
    if (step == FileStep::kCommit && ++commits == 2) host.faults.fail_at = n;
  };
  host.Type("\r\r");
  Run();
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0], "Gr_Check 3.1 : Substracting 5 min and 100 KB from user");
  EXPECT_EQ(host.log[1],
            "Gr_Check 3.1 : Cannot store the damage in USERS.DB -> curse kept for the next logon");
  // A count of 2 means one success and one failure. Trying the third curse after the failure would
  // raise it to 3.
  EXPECT_EQ(commits, 2);  // the third curse is not tried
  // Only the first damage counts: 60 - 5 = 55 minutes and 100 KB. The failed store must leave the
  // caller's figures in memory unchanged as well.
  EXPECT_EQ(host.minutes_left, 55);
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 100);
  const auto left = StillPending();
  // Three records return in file order: Olga's, the one whose store failed, and the one never
  // tried.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(FieldText(left[0].curser), "X");
  EXPECT_EQ(FieldText(left[1].curser), "Second");
  EXPECT_EQ(FieldText(left[2].curser), "Third");
  ExpectPlain(host.screen(), 27, 8, std::string(40, ' '),
              0x07);  // no notice of the damage not taken
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_FALSE(host.Exists("GRIMBO.JNL"));
}

TEST_F(GrCheckTest, NothingForTheCallerLeavesThePendingFileUntouched) {
  Pending({MakeCurseRecord("Olga", "X", kArm)});
  const auto before = std::filesystem::last_write_time(host.PathOf("GRIMBO.CRS"));
  // Recording is switched on after the pending file is in place, so the trace holds the steps of
  // the run alone.
  host.faults.record = true;
  Run();
  // The exact trace shows that the run only looks: it tries the leftover copy first, then reads
  // the pending file. A journal, rename or rewrite would add a step here.
  EXPECT_EQ(host.faults.trace, (std::vector<std::string>{"open GRIMBO.TMP", "open GRIMBO.CRS",
                                                         "read GRIMBO.CRS", "read GRIMBO.CRS"}));
  EXPECT_EQ(std::filesystem::last_write_time(host.PathOf("GRIMBO.CRS")), before);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(GrCheckTest, BadPartIndexStaysPendingAndIsLogged) {
  auto bad = MakeCurseRecord("Victor Victim", "Carl", 0);
  // Set by hand after a valid record has been made, so that the part index is the one thing wrong
  // with it. The victim does match the caller, which means the index alone keeps the curse from
  // being applied.
  bad.part = 9;
  Pending({bad});
  Run();
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0], "Gr_Check 3.1 : Curse with unknown body part 9 kept");
  const auto left = StillPending();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].part, 9);
}

// Cuts the file after each possible byte count, from empty to whole. A torn record at the end is
// neither applied nor written back, and the whole records before it are treated as usual.
TEST_F(GrCheckTest, PendingFileCutAtEveryLengthAppliesWholeRecordsOnly) {
  const std::string full =
      RecordBytes({MakeCurseRecord("Victor Victim", "A", kHead), MakeCurseRecord("Olga", "B", kArm),
                   MakeCurseRecord("Victor Victim", "C", kHeart)});
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    TestHost h;
    h.Data().user.name = "Victor Victim";
    // No INI is written, so the damage is 0, yet each applied curse still logs its line. That
    // makes the log size a count of applied curses.
    h.WriteFile("GRIMBO.CRS", full.substr(0, cut));
    h.Type("\r\r");
    GrCheckMain(h, 0, nullptr);
    const std::size_t whole = cut / sizeof(CurseRecord);
    // Records 1 and 3 are the caller's, record 2 is Olga's. A cut one byte into the third record
    // gives whole = 2: one curse applied, one record left, and the stray byte gone.
    const std::size_t mine = (whole >= 1) + (whole >= 3);
    EXPECT_EQ(h.log.size(), mine);
    EXPECT_EQ(h.ReadFile("GRIMBO.CRS").size(), (whole >= 2 ? 1 : 0) * sizeof(CurseRecord));
  }
}

TEST_F(GrCheckTest, RefusalsTouchNothing) {
  Pending({MakeCurseRecord("Victor Victim", "A", kHead)});
  const std::string before = host.ReadFile("GRIMBO.CRS");

  host.Data().user.terminal_flags = 0;
  Run();
  EXPECT_EQ(host.log.back(), "Gr_Check 3.1 : User has no ANSI -> exiting");
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));

  // With this value the run gets past the ANSI check and reaches the busy flag, which the second
  // half is about.
  host.Data().user.terminal_flags = 0x4000;
  BusyFlag other_node(host.PathOf("GRIMBO.BSY"));
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  Run();
  EXPECT_EQ(host.log.back(), "Gr_Check 3.1 : Grimbo is in use on another node -> exiting");
  // The flag belongs to the other node, so a run that is refused must not remove it on its way
  // out. Without SharedPlay a held flag ends the run with the line above instead of the wait
  // tested in SharedCheckTest.
  EXPECT_TRUE(host.Exists("GRIMBO.BSY"));
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), before);
  EXPECT_EQ(host.minutes_left, 60);
}

TEST_F(GrCheckTest, BusyFlagOfADeadNodeIsTakenOverAndTheLeftCopyRecovered) {
  // The file exists but no BusyFlag holds it. Existence alone therefore does not mean "in use";
  // the run may take the flag, and logs that it did.
  host.WriteFile("GRIMBO.BSY", "");  // nobody holds it any more
  host.WriteFile("GRIMBO.TMP", RecordBytes({MakeCurseRecord("Victor Victim", "A", kHead)}));
  host.Type("\r");
  Run();
  ASSERT_EQ(host.log.size(), 3u);
  EXPECT_EQ(host.log[0], "Gr_Check 3.1 : Busy flag left by a node that is gone -> taken over");
  EXPECT_EQ(host.log[1], "Gr_Check 3.1 : Recovering GRIMBO.TMP of an earlier run");
  // There was no GRIMBO.CRS at the start. Recovering the leftover copy produces one, empty here
  // because its single curse was applied.
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), "");
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
}

TEST_F(GrCheckTest, PendingFileThatCannotBeRewrittenKeepsEverything) {
  Pending({MakeCurseRecord("Victor Victim", "A", kHead)});
  const std::string before = host.ReadFile("GRIMBO.CRS");
  // A directory under the name of the rewrite's target makes opening it for writing fail, whatever
  // rights the test runs with.
  std::filesystem::create_directory(host.PathOf("GRIMBO.NEW"));  // the rewrite cannot be made
  Run();
  EXPECT_EQ(
      host.log.back(),
      "Gr_Check 3.1 : Cannot rewrite GRIMBO.CRS: open GRIMBO.NEW (Is a directory) -> the curses not "
      "applied stay pending");
  // The failure has to undo the run completely: same pending bytes, no working copy or journal,
  // and no minutes taken. No Enter is typed, so a notice shown in spite of it would throw.
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), before);
  EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
  EXPECT_FALSE(host.Exists("GRIMBO.JNL"));
  EXPECT_EQ(host.minutes_left, 60);
}

namespace grimbo {
namespace {

/// A host that notes, at each wait for Enter, what the system directory holds.
class EnterWatchHost : public TestHost {
 public:
  struct AtEnter {
    // True while GRIMBO.BSY exists, that is, while other nodes would have to wait.
    bool flag;
    // Whole records in GRIMBO.CRS at that moment.
    std::size_t pending;
    // The first 31 cells of the notice's row 8, enough for a four-letter curser and a four-letter
    // part; longer text is cut.
    std::string notice;
  };
  std::vector<AtEnter> at_enter;

 protected:
  // Takes the snapshot before handing over to TestHost, because the base call may throw
  // ModuleEnded when no key is left and the state at the wait would then be lost.
  int WaitKey() override {
    at_enter.push_back({Exists("GRIMBO.BSY"), ReadFile("GRIMBO.CRS").size() / sizeof(CurseRecord),
                        screen().Text(8, 27, 31)});
    return TestHost::WaitKey();
  }
};

// Fixture for SharedPlay=1, with two curses for the caller around one for Olga. From 40 minutes
// the heart takes 25 and the head 5, which ends exactly at MinTime.
class SharedCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Data().user.name = "Victor Victim";
    host.WriteIni(
        "SharedPlay=1\nPinDamKBHeart=300\nPinDamTimeHeart=25\nPinDamKBHead=100\n"
        "PinDamTimeHead=5\nMinTime=10\n");
    host.WriteFile("GRIMBO.CRS", RecordBytes({MakeCurseRecord("Victor Victim", "Carl", kHeart),
                                              MakeCurseRecord("Olga Other", "Carl", kArm),
                                              MakeCurseRecord("Victor Victim", "Dora", kHead)}));
    host.minutes_left = 40;
    host.Data().user.kb_downloaded_today = 50;
  }
  EnterWatchHost host;
  // Must stay declared after host, whose PathOf it uses while being constructed. It holds nothing
  // until a test calls Take.
  BusyFlag other_node{host.PathOf("GRIMBO.BSY")};
};

TEST_F(SharedCheckTest, TheDamagesAreStoredInTheStepAndTheNoticesFollowWithoutTheFlag) {
  host.Type("\r\r");
  GrCheckMain(host, 0, nullptr);
  EXPECT_EQ(host.minutes_left, 10);  // limited against what the first curse left, as ever
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 50 + 300 + 100);
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"Gr_Check 3.1 : Substracting 25 min and 300 KB from user",
                                      "Gr_Check 3.1 : Substracting 5 min and 100 KB from user"}));
  // Each notice in file order, read while no node waits for the flag.
  ASSERT_EQ(host.at_enter.size(), 2u);
  // "Carl has cursed you in the " fills 27 of the 31 cells, so "heart" loses its last letter.
  EXPECT_EQ(host.at_enter[0].notice, "Carl has cursed you in the hear");
  EXPECT_EQ(host.at_enter[1].notice, "Dora has cursed you in the head");
  for (const auto& at : host.at_enter) {
    EXPECT_FALSE(at.flag);
    // Olga's record alone is left already at the first Enter: both curses are stored and the
    // pending file is rewritten before any notice is shown. A hang-up at a notice then has nothing
    // left to put back.
    EXPECT_EQ(at.pending, 1u);
  }
  EXPECT_FALSE(host.Exists("GRIMBO.JNL"));
}

TEST_F(SharedCheckTest, TheCheckWaitsForAnotherNodesStep) {
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  // Releases the flag from within the check's own pause, so the test needs no second thread; the
  // check has to try the flag again after pausing to get any further.
  host.on_other_node_pause = [&](std::uint32_t waited) {
    if (waited >= 200) other_node.Release();
  };
  host.Type("\r\r");
  GrCheckMain(host, 0, nullptr);
  EXPECT_GT(host.other_node_pauses, 0);
  EXPECT_EQ(host.at_enter.size(), 2u);
  EXPECT_EQ(StillPendingIn(host).size(), 1u);
}

// The flag is never released, so the wait runs out. The other node must still hold it afterwards,
// and the pending file and the minutes must be as before.
TEST_F(SharedCheckTest, AFlagHeldPastTheWaitLeavesTheCursesPendingAndSaysSo) {
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  const std::string before = host.ReadFile("GRIMBO.CRS");
  GrCheckMain(host, 0, nullptr);
  EXPECT_EQ(host.log, std::vector<std::string>{
                          "Gr_Check 3.1 : GRIMBO.BSY is held by another node past 5 s -> exiting, "
                          "the curses stay pending"});
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), before);
  EXPECT_EQ(host.minutes_left, 40);
  EXPECT_TRUE(other_node.held());
}

TEST_F(SharedCheckTest, TheDamageIsAddedToWhatTheStoreHolds) {
  host.kb_stored_elsewhere = 1000;  // another node of the same caller paid meanwhile
  host.Type("\r\r");
  GrCheckMain(host, 0, nullptr);
  // The sum starts from the stored figure of 1050, not from the 50 this session loaded. Adding to
  // the session's own copy would give 450 and wipe out what the other node had written.
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 1050 + 300 + 100);
}

TEST(GrCheckPathTest, LongSystemPathIsUsedWhole) {
  testing::TestHost host;
  // Each directory name stays below the usual limit of 255 characters for one name, while the
  // whole path exceeds 300, so a path cut to a fixed buffer would miss the files.
  std::string dir = host.dir() + "/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  std::filesystem::create_directories(dir);
  host.Data().system_path = dir + "/";  // over 300 characters
  host.Data().user.name = "Victor Victim";
  host.WriteFile("GRIMBO.CRS", RecordBytes({MakeCurseRecord("Victor Victim", "A", kHead)}));
  host.Type("\r");
  GrCheckMain(host, 0, nullptr);
  EXPECT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), "");
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
}

}  // namespace
}  // namespace grimbo

// A damage whose store failed in a way nobody can judge yet: the check stops
// where it is (journal "applying", GRIMBO.TMP whole), and the next logon
// learns from the marks whether that curse was applied.
TEST(GrCheckUnsettledTest, ADamageOfUnknownOutcomeIsLeftToTheNextLogon) {
  // Both possible truths behind an unknown outcome: the second damage did reach the store, or it
  // did not. The first logon must behave the same in both.
  for (const bool reached_the_disk : {true, false}) {
    SCOPED_TRACE(reached_the_disk);
    TestHost host;
    host.Data().user.name = "Victor Victim";
    host.WriteIni("PinDamKBHead=100\nPinDamTimeHead=5\nPinDamKBArm=200\nPinDamTimeArm=10\n");
    host.WriteFile("GRIMBO.CRS", RecordBytes({MakeCurseRecord("Victor Victim", "First", kHead),
                                              MakeCurseRecord("Olga", "X", kArm),
                                              MakeCurseRecord("Victor Victim", "Second", kArm)}));
    int commits = 0;
    // Makes the failing commit report an unknown outcome instead of a plain failure, which the
    // check may not answer by putting the curse back.
    host.commit_failure = StoreResult::kUnsettled;
    host.faults.on_step = [&](int n, FileStep step, std::string_view) {
      if (step == FileStep::kCommit && ++commits == 2) host.faults.fail_at = n;
    };
    host.Type("\r\r");
    GrCheckMain(host, 0, nullptr);
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1],
              "Gr_Check 3.1 : Cannot tell whether the damage is stored in USERS.DB -> the next "
              "holder of the busy flag finishes the check");
    EXPECT_TRUE(host.Exists("GRIMBO.JNL"));
    EXPECT_TRUE(host.Exists("GRIMBO.TMP"));
    // The pending curses live in GRIMBO.TMP alone at this point. Rewriting GRIMBO.CRS now would
    // mean deciding whether "Second" still belongs in it.
    EXPECT_FALSE(host.Exists("GRIMBO.CRS"));

    // Plays the store that did go through: a mark with the token of the first curse's mark and the
    // number 2, for the second damage of the same run. Without it the next logon finds only the
    // first mark and applies the curse itself.
    if (reached_the_disk) host.marks.push_back({host.marks.front().token, 2});
    // Removes the failure hook together with fail_at, so the second logon's commits succeed.
    host.faults = {};
    host.log.clear();
    host.Type("\r\r");
    GrCheckMain(host, 0, nullptr);
    EXPECT_FALSE(host.Exists("GRIMBO.JNL"));
    EXPECT_FALSE(host.Exists("GRIMBO.TMP"));
    const auto left = Records(host.ReadFile("GRIMBO.CRS"));
    // Whichever way it went, neither of the caller's curses may come back; only Olga's record
    // remains.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(FieldText(left[0].curser), "X");
    // "Second" once: by the first logon's store, or by this one.
    EXPECT_EQ(host.log.size(), reached_the_disk ? 1u : 2u);
  }
}

}  // namespace
}  // namespace grimbo
