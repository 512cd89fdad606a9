// PlaceCurse on the scripted host: the pin list and the moving mark, the
// affordability rule, Escape, the spell, the record files and the payment.
#include "curse/place_curse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/busy_flag.h"
#include "common/curse_recovery.h"
#include "common/screen_texts.h"
#include "host/cp437.h"
#include "tests/curse/curse_fixture.h"
#include "tests/support/menu_bar.h"
#include "tests/support/screen_expect.h"

namespace grimbo {
namespace {

using testing::ExpectBlank;
using testing::ExpectColourText;
using testing::ExpectPlain;
using testing::Field;

// Labels are padded to five characters. With five spaces before and four after, each fills the 14
// columns from 45 to 58, and the log lines expected below keep the padding as well.
constexpr const char* kLabels[kPartCount] = {"Head ", "Arm  ", "Heart", "Groin", "Knee ", "Foot "};

// Runs PlaceCurse against the inherited host and run. The tests queue keys with Steps, call
// PlaceCurse, and then look at the screen, the record files, the log and the balances. The
// victim's name and alias differ, so a check can tell which of the two was used.
class PlaceCurseTest : public testing::CurseRunTest {
 protected:
  PlaceCurseTest() {
    victim.name = "Vera Victim";
    victim.alias = "Vee";
  }

  /// The screen as each key arrives, before the key acts.
  void WatchKeys() {
    // The screen is stored by value, so later drawing does not change an earlier sample.
    host.on_key = [this](int key) { at_key.push_back({key, host.screen()}); };
  }
  /// The selected part as the screen shows it: the bar's row and the one pin.
  int ShownPart(const ScreenModel& s) const {
    // The bar decides which part counts as selected, and each of the six pin cells is then
    // compared with it. A second mark, or one that stayed on the old part, fails even when the
    // returned part is right.
    const int bar = testing::BarItem(s, testing::kPinColumn);
    for (int p = 0; p < kPartCount; ++p) {
      const PinMark& mark = kPinMarks[static_cast<std::size_t>(p)];
      EXPECT_EQ(s.At(mark.column, mark.row).ch, p == bar ? '/' : ' ') << "pin of part " << p;
    }
    return bar;
  }
  // Compares with the starting balances: 60 minutes, 50 KB downloaded today and 1000 KB left. It
  // therefore fits only tests in which no payment went through earlier and no other node's use was
  // added.
  bool NothingPaid() {
    return host.minutes_left == 60 && host.Data().user.kb_downloaded_today == 50 &&
           run.kb_left_today == 1000 && host.limits_changed == 0;
  }

  struct AtKey {
    int key;
    ScreenModel screen;
  };
  std::vector<AtKey> at_key;
  UserRecord victim;
};

TEST_F(PlaceCurseTest, PinListWithPriceAndDamageOfTheSelectedPart) {
  WatchKeys();
  Steps({"\x1b"});
  PlaceCurse(run, victim);
  // Later lines index the first sample, so an empty list has to stop the test here.
  ASSERT_FALSE(at_key.empty());
  const ScreenModel& s = at_key[0].screen;
  ExpectColourText(s, 32, 9,
                   "@X0FW@X07here @X0Fd@X07o @X0Fy@X07ou @X0Fw@X07ant @X0Ft@X07he @X0Fp@X07in "
                   "@X0F? @X03(@X0BESC @X03to abort)");
  ExpectPlain(s, 45, 11, "     Head     ", 0x5E);
  for (int p = 1; p < kPartCount; ++p)
    ExpectPlain(s, 45, 11 + p, std::string("     ") + kLabels[p] + "    ", 0x07);
  EXPECT_EQ(s.At(12, 8).ch, '/');
  EXPECT_EQ(s.At(12, 8).attr, 0xEF);
  ExpectColourText(s, 40, 18, "@X0BC@X03ost @X0B: @X0E5@X07 min, and @X0E100@X07 KB");
  ExpectColourText(s, 38, 19, "@X0BD@X03amage @X0B: @X0E10@X07 min, and @X0E200@X07 KB");
  // Cost starts at column 40 and Damage at 38, which puts both colons in column 45.
  EXPECT_EQ(s.At(45, 18).ch, ':');
  EXPECT_EQ(s.At(45, 19).ch, ':');
}

TEST_F(PlaceCurseTest, KeysMoveTheBarAndThePinAroundTheList) {
  WatchKeys();
  // Down, Up as the caller's ANSI sequence, Up on Head, Down on Foot, "8",
  // "2", and keys that do nothing, then Escape.
  Steps({"z", "\x1b[A", "a", "2", "8", "Z", "x", "\x1b[C", "A", "\x1b"});
  PlaceCurse(run, victim);
  std::vector<int> shown;
  // A sample shows the effect of the keys before it, not of its own key. So "a" on Head appears as
  // Foot one entry later, and the closing Foot is the work of the last "A", sampled when Escape
  // arrives.
  for (const AtKey& k : at_key) shown.push_back(ShownPart(k.screen));
  // One entry per key the host hands out, as it arrives: the second and third
  // keys of a sequence come before the sequence acts.
  EXPECT_EQ(shown, (std::vector<int>{kHead, kArm, kArm, kArm, kHead, kFoot, kHead, kFoot, kHead,
                                     kHead, kHead, kHead, kHead, kFoot}));
}

// A part is affordable when its KB cost is at most the KB left and its time cost is below the
// minutes left less 5. With 60 minutes, 60 - 5 = 55 refuses a cost of 55 and accepts 54. A free
// part is still refused at -1 KB, since 0 is above -1, and at five minutes, since 0 is not below
// 0.
TEST_F(PlaceCurseTest, AffordabilityIsAskedAtEveryRedrawAndAtEnter) {
  struct {
    const char* what;
    std::int16_t cost_kb, cost_time;
    std::int32_t kb_left;
    int minutes;
    bool affordable;
  } cases[] = {
      {"KB cost equal to KB left", 100, 5, 100, 60, true},
      {"KB cost above KB left", 101, 5, 100, 60, false},
      {"minutes left less 5 equal to the cost", 0, 55, 1000, 60, false},
      {"one minute more", 0, 54, 1000, 60, true},
      {"negative KB left, cost as negative", -50, 0, -50, 60, true},
      {"negative KB left, cost one above", -49, 0, -50, 60, false},
      {"negative KB left, free part", 0, 0, -1, 60, false},
      {"free part, nothing left", 0, 0, 0, 6, true},
      {"free part, five minutes left", 0, 0, 0, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own host and run, which hide the fixture's, so files and balances of one
    // case cannot reach the next.
    testing::WatchedHost host;
    ActivityPublisher activity{host};
    KeyReader keys{host};
    GrimboRun run{host,
                  activity,
                  keys,
                  GrimboConfig{},
                  c.kb_left,
                  host.PathOf("GRIMBO.CRS"),
                  host.PathOf("GRIMBO.STF")};
    run.config.pins[kHead] = {c.cost_kb, c.cost_time, 7, 3};
    host.minutes_left = c.minutes;
    std::vector<ScreenModel> screens;
    host.on_key = [&](int) { screens.push_back(host.screen()); };
    host.TypeAt(1000, "\r");
    // Escape ends the cases in which Enter was refused; without it PlaceCurse would still be
    // waiting for a key.
    host.TypeAt(2000, "\x1b");
    PlaceCurse(run, victim);

    ASSERT_FALSE(screens.empty());
    if (c.affordable) {
      // Column 40 of row 18 held the C of the cost line, so a blank there means the list has given
      // way to the spell.
      EXPECT_EQ(host.screen().At(40, 18).ch, ' ');  // spell screen
      EXPECT_EQ(host.ReadFile("GRIMBO.CRS").size(), sizeof(CurseRecord));
      // A negative cost raises the balance: -50 - (-50) = 0.
      EXPECT_EQ(run.kb_left_today, c.kb_left - c.cost_kb);
      EXPECT_EQ(host.minutes_left, c.minutes - c.cost_time);
      continue;
    }
    ExpectColourText(screens[0], 36, 18,
                     "@X0BT@X03his @X0Bc@X03urse @X0Bi@X03s @X0Bt@X03oo @X0Be@X03xpensive "
                     "@X0Bf@X03or @X0By@X03ou");
    ExpectBlank(screens[0], 31, 19, 43, 0xEF);  // in the pin mark's colour
    // Enter on a refused part changes nothing on the screen.
    ASSERT_EQ(screens.size(), 2u);
    // All 80 by 25 cells are compared, attributes included, and ASSERT stops at the first
    // difference instead of reporting up to 2000.
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(screens[0].At(col, row), screens[1].At(col, row)) << col << "," << row;
    EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
    EXPECT_EQ(host.limits_changed, 0);
  }
}

TEST_F(PlaceCurseTest, TimeThatRunsOutBeforeEnterRefusesThePart) {
  // The part was drawn as affordable with 60 minutes left, and the time drops only as Enter
  // arrives. A decision remembered from the drawing would place the curse.
  host.on_key = [&](int key) {
    if (key == '\r') host.minutes_left = 10;  // Head costs 5: 10 - 5 is not more
  };
  Steps({"\r", "\x1b"});
  PlaceCurse(run, victim);
  EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 : User aborted curse on Vera Victim "});
}

TEST_F(PlaceCurseTest, EscapeStoresAndChargesNothing) {
  Steps({"z", "\x1b"});
  PlaceCurse(run, victim);
  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 : User aborted curse on Vera Victim "});
  const ScreenModel& s = host.screen();
  ExpectColourText(s, 43, 18, "@X04─@X0C─ @X0FC@X07urse @X0Fa@X07borted @X0C─@X04─"_cp437);
  ExpectBlank(s, 31, 19, 43, 0x07);
  EXPECT_EQ(ShownPart(s), kArm);  // bar and pin stay
  EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
  EXPECT_FALSE(host.Exists("GRIMBO.STF"));
  EXPECT_TRUE(NothingPaid());
}

// The callbacks take their readings during the run: the clock when Enter arrives, and the clock
// and record counts at the moment of payment. Looking at the files afterwards could not show that
// both records were written before anything was charged.
TEST_F(PlaceCurseTest, SpellTakesFiveSecondsThenTheRecordIsStoredThenPaid) {
  std::uint32_t entered = 0, paying = 0;
  std::size_t pending_then = 0, history_then = 0;
  host.on_key = [&](int key) {
    if (key == '\r') entered = host.now_ms();
  };
  host.on_pay = [&] {
    paying = host.now_ms();
    pending_then = Records("GRIMBO.CRS").size();
    history_then = Records("GRIMBO.STF").size();
  };
  Steps({"z", "\r"});
  PlaceCurse(run, victim);

  EXPECT_EQ(paying - entered, 5000u);
  EXPECT_EQ(pending_then, 1u);
  EXPECT_EQ(history_then, 1u);
  for (std::string_view file : {"GRIMBO.CRS", "GRIMBO.STF"}) {
    const auto records = Records(file);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Field(records[0].victim), "Vera Victim");
    EXPECT_EQ(Field(records[0].curser), "Carl Curser");
    EXPECT_EQ(records[0].part, kArm);
  }
  // The Arm costs 10 minutes and 200 KB: 60 - 10 = 50, 50 + 200 = 250 and 1000 - 200 = 800.
  EXPECT_EQ(host.minutes_left, 50);
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 250);
  EXPECT_EQ(run.kb_left_today, 800);
  EXPECT_EQ(host.limits_changed, 1);

  const ScreenModel& s = host.screen();
  ExpectColourText(s, 31, 9, "@X0FV@X07ictim @X0F: @X0BVera Victim");
  ExpectColourText(s, 32, 10, "@X0Fa@X07lias @X0F: @X0BVee");
  ExpectColourText(s, 41, 12, "@X03─@X0B─ @X0FP@X07ronouncing @X0Fs@X07pell @X0B─@X03─"_cp437);
  ExpectPlain(s, 36, 14, "Klaxpmersquk Tshodenwikboomquakxin", 0x08);  // ends all dark grey
  ExpectColourText(
      s, 39, 16,
      "@X02─@X0A─ @X0FV@X07ictim @X0Fh@X07as @X0Fb@X07een @X0Fc@X07ursed @X0A─@X02─"_cp437);
  ExpectBlank(s, 31, 18, 44, 0x07);  // the text area was cleared for the spell
  // The label keeps its trailing spaces.
  EXPECT_EQ(host.log,
            std::vector<std::string>{"Grimbo 3.1 : User Vera Victim has been cursed in the Arm  "});
}

TEST_F(PlaceCurseTest, SyllablesLightUpInTurn) {
  // Sample the spell row at every pause: the lit syllable is white on the
  // second of its four writes.
  std::vector<std::string> white;
  // The callback runs before the base class pauses, so it sees the screen just as it stands during
  // that pause.
  class PauseHost : public testing::WatchedHost {
   public:
    std::function<void(std::uint32_t)> on_pause;
    void Pause(std::uint32_t ms) override {
      if (on_pause) on_pause(ms);
      WatchedHost::Pause(ms);
    }
  } pause_host;
  ActivityPublisher activity{pause_host};
  KeyReader keys{pause_host};
  GrimboRun run{pause_host,
                activity,
                keys,
                GrimboConfig{},
                1000,
                pause_host.PathOf("GRIMBO.CRS"),
                pause_host.PathOf("GRIMBO.STF")};
  run.config.pins = testing::TestPins();
  std::vector<std::uint32_t> pauses;
  pause_host.on_pause = [&](std::uint32_t ms) {
    pauses.push_back(ms);
    std::string lit;
    // The spell has 34 characters, in columns 36 to 69. Collecting the white cells gives the lit
    // syllable, and pauses with no white cell add nothing to the list.
    for (int col = 36; col < 70; ++col)
      if (pause_host.screen().At(col, 14).attr == 0x0F)
        lit += static_cast<char>(pause_host.screen().At(col, 14).ch);
    if (!lit.empty()) white.push_back(lit);
  };
  pause_host.TypeAt(1000, "\r");
  PlaceCurse(run, victim);
  EXPECT_EQ(white, (std::vector<std::string>{"la", "mers", "den", "boom", "in"}));
  // The pauses add up to 400 + 400 + 19 * 200 + 400 = 5000 ms, the time the previous test measures
  // between Enter and payment.
  std::vector<std::uint32_t> expected = {400, 400};
  for (int i = 0; i < 19; ++i) expected.push_back(200);
  expected.push_back(400);
  EXPECT_EQ(pauses, expected);
}

TEST_F(PlaceCurseTest, SecondCurseIsPricedAgainstTheLoweredAllowance) {
  run.kb_left_today = 500;
  // Knee is the fifth part, so four downs from Head reach it.
  Steps({"2", "2", "2", "2", "\r"});  // Knee costs 500: affordable, leaves 0
  PlaceCurse(run, victim);
  EXPECT_EQ(run.kb_left_today, 0);

  // Watching starts only now, which makes the first sample the list as the second call draws it,
  // priced with 0 KB left.
  WatchKeys();
  Steps({"\r", "\x1b"});  // Head costs 100 now refused
  PlaceCurse(run, victim);
  ASSERT_FALSE(at_key.empty());
  EXPECT_EQ(at_key[0].screen.At(36, 18).ch, 'T');
  EXPECT_EQ(Records("GRIMBO.CRS").size(), 1u);
  EXPECT_EQ(run.kb_left_today, 0);
}

// With alias_mode on, an empty alias falls back to the name in the record, separately for victim
// and curser. The screen does not fall back: it shows the alias even when that is empty, and the
// separate alias row stays blank. The log uses the victim's name in all three cases.
TEST_F(PlaceCurseTest, AliasModeStoresAliasesOrNamesAndLogsNames) {
  struct {
    const char* victim_alias;
    const char* caller_alias;
    const char* victim_field;
    const char* curser_field;
  } cases[] = {
      {"Vee", "Cee", "Vee", "Cee"},
      {"", "", "Vera Victim", "Carl Curser"},
      {"Vee", "", "Vee", "Carl Curser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.victim_alias) + "/" + c.caller_alias);
    // The pending file is removed so that one record is expected each time. The balances carry on
    // from case to case: three Heads take 300 KB and 15 minutes, well within 1000 KB and 60
    // minutes.
    std::filesystem::remove(host.PathOf("GRIMBO.CRS"));
    host.log.clear();
    run.config.alias_mode = true;
    victim.alias = c.victim_alias;
    host.Data().user.alias = c.caller_alias;
    Steps({"\r"});
    PlaceCurse(run, victim);
    const auto records = Records("GRIMBO.CRS");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Field(records[0].victim), c.victim_field);
    EXPECT_EQ(Field(records[0].curser), c.curser_field);
    ExpectColourText(host.screen(), 31, 9,
                     std::string("@X0FV@X07ictim @X0F: @X0B") + c.victim_alias);
    ExpectBlank(host.screen(), 32, 10, 20, 0x07);
    EXPECT_EQ(host.log.back(), "Grimbo 3.1 : User Vera Victim has been cursed in the Head ");
  }
}

TEST_F(PlaceCurseTest, LongNamesAreCutTo25InTheRecord) {
  victim.name = std::string(30, 'v');
  host.Data().user.name = std::string(26, 'c');
  Steps({"\r"});
  PlaceCurse(run, victim);
  const std::string bytes = host.ReadFile("GRIMBO.CRS");
  ASSERT_EQ(bytes.size(), sizeof(CurseRecord));
  // A name field is 26 bytes, 25 characters and a closing NUL. The victim is at offset 0, the
  // curser at 26 and the part at 52, so a name that was not cut would spill into the field behind
  // it.
  EXPECT_EQ(bytes.substr(0, 26), std::string(25, 'v') + '\0');
  EXPECT_EQ(bytes.substr(26, 26), std::string(25, 'c') + '\0');
  EXPECT_EQ(bytes[52], kHead);
}

// Records have a fixed size, so one appended behind a fragment would start at the wrong offset and
// so would those after it. The 20 stray bytes go and the new record starts right behind the whole
// one; in the history file the 7 bytes go and it starts at 0.
TEST_F(PlaceCurseTest, ATornTailIsCutBeforeTheRecordAndLogged) {
  // A write cut short left 20 bytes behind one record, and 7 of a first one.
  const std::string whole(sizeof(CurseRecord), 'w');
  host.WriteFile("GRIMBO.CRS", whole + std::string(20, 't'));
  host.WriteFile("GRIMBO.STF", std::string(7, 't'));
  Steps({"\r"});
  PlaceCurse(run, victim);
  const std::string pending = host.ReadFile("GRIMBO.CRS");
  ASSERT_EQ(pending.size(), 2 * sizeof(CurseRecord));
  EXPECT_EQ(pending.substr(0, whole.size()), whole);
  // The NUL is appended as a separate string because the literal's own terminator would not take
  // part in the comparison.
  EXPECT_EQ(pending.substr(whole.size(), 12), "Vera Victim" + std::string(1, '\0'));
  EXPECT_EQ(host.ReadFile("GRIMBO.STF").substr(0, 12), "Vera Victim" + std::string(1, '\0'));
  ASSERT_GE(host.log.size(), 2u);
  EXPECT_EQ(host.log[0],
            "Grimbo 3.1 : GRIMBO.CRS ended in 20 bytes of a torn record; they are cut off before "
            "the curse is added");
  EXPECT_EQ(host.log[1],
            "Grimbo 3.1 : GRIMBO.STF ended in 7 bytes of a torn record; they are cut off before "
            "the curse is added");
}

// The parameter names the file that cannot be opened, so the same test runs once with the pending
// file failing and once with the history file.
class PlaceCurseFileTest : public PlaceCurseTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(PlaceCurseFileTest, AFileThatCannotTakeTheRecordPlacesNothingAndChargesNothing) {
  const std::string file = GetParam();
  // A directory of that name makes opening the file for writing fail, with the system's own error
  // text in the log.
  std::filesystem::create_directory(host.PathOf(file));
  Steps({"\r"});
  PlaceCurse(run, victim);
  EXPECT_TRUE(NothingPaid());
  for (const std::string other : {"GRIMBO.CRS", "GRIMBO.STF"})
    if (other != file) {
      // Whichever of the two files fails, the other must hold no record at the end, so a curse is
      // never left in just one of them.
      EXPECT_EQ(host.ReadFile(other), "");
    }
  EXPECT_FALSE(host.Exists("GRIMBO.PLC"));
  ExpectColourText(host.screen(), 42, 16,
                   "@X04─@X0C─ @X0FT@X07he @X0Fc@X07urse @X0Ff@X07ailed @X0C─@X04─"_cp437);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0], "Grimbo 3.1 : Cannot place the curse: open " + file +
                             " (Is a directory) -> nothing charged");
}

INSTANTIATE_TEST_SUITE_P(PendingAndHistory, PlaceCurseFileTest,
                         ::testing::Values("GRIMBO.CRS", "GRIMBO.STF"));

TEST_F(PlaceCurseTest, APaymentThatIsNotStoredTakesTheCurseBack) {
  host.WriteFile("GRIMBO.CRS", std::string(sizeof(CurseRecord), 'x'));
  Steps({"\r"});
  // The callback sees each file step with its number and moves fail_at to that step when it is a
  // commit or a query. More than one step can fail this way, and the steps on the record files
  // still work.
  host.faults.on_step = [this](int n, FileStep step, std::string_view) {
    if (step == FileStep::kCommit || step == FileStep::kQuery) host.faults.fail_at = n;
  };
  PlaceCurse(run, victim);
  EXPECT_TRUE(NothingPaid());
  // The earlier record of x bytes must survive as it was: taking the curse back removes the added
  // record and nothing before it.
  EXPECT_EQ(host.ReadFile("GRIMBO.CRS"), std::string(sizeof(CurseRecord), 'x'));
  EXPECT_EQ(host.ReadFile("GRIMBO.STF"), "");
  EXPECT_FALSE(host.Exists("GRIMBO.PLC"));
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(
      host.log[0],
      "Grimbo 3.1 : Cannot store the payment in USERS.DB -> curse taken back, nothing charged");
}

// With run.shared set, placing a curse goes through the busy flag GRIMBO.BSY. other_node is a
// second flag object on the same file and plays another node that holds it.
class SharedPlaceCurseTest : public PlaceCurseTest {
 protected:
  SharedPlaceCurseTest() { run.shared = true; }
  BusyFlag other_node{host.PathOf("GRIMBO.BSY")};
};

TEST_F(SharedPlaceCurseTest, TheStepWaitsForAnotherNodesFlagThenPlacesAndLetsItGo) {
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  // The holder lets go once 100 ms have been waited, so the step must keep trying rather than give
  // up at the first refusal.
  host.on_other_node_pause = [&](std::uint32_t waited) {
    if (waited >= 100) other_node.Release();
  };
  Steps({"\r"});
  PlaceCurse(run, victim);
  EXPECT_GT(host.other_node_pauses, 0);
  EXPECT_EQ(Records("GRIMBO.CRS").size(), 1u);
  EXPECT_EQ(Records("GRIMBO.STF").size(), 1u);
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 150);
  EXPECT_EQ(host.minutes_left, 55);
  EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  EXPECT_EQ(host.log,
            std::vector<std::string>{"Grimbo 3.1 : User Vera Victim has been cursed in the Head "});
}

TEST_F(SharedPlaceCurseTest, AFlagHeldPastTheWaitPlacesNothingAndChargesNothing) {
  ASSERT_EQ(other_node.Take(), BusyResult::kTaken);
  Steps({"\r"});
  PlaceCurse(run, victim);
  EXPECT_TRUE(NothingPaid());
  EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
  EXPECT_FALSE(host.Exists("GRIMBO.STF"));
  // Giving up must leave the flag with its holder; removing it would let two nodes change the
  // files at once.
  EXPECT_TRUE(other_node.held());
  EXPECT_EQ(host.log, std::vector<std::string>{
                          "Grimbo 3.1 : GRIMBO.BSY is held by another node past 5 s -> curse on "
                          "Vera Victim not placed, nothing charged"});
  ExpectColourText(host.screen(), 32, 16,
                   "@X04─@X0C─ @X0FB@X07usy: @X0Fc@X07urse @X0Fn@X07ot @X0Fp@X07laced, "
                   "@X0Fn@X07ot @X0Fc@X07harged @X0C─@X04─"_cp437);
}

// The run still believes in 1000 KB, so Enter on Head is accepted. The refusal has to come from
// the second check, made against the stored count after the spell, before any record or payment.
TEST_F(SharedPlaceCurseTest, ThePriceIsAskedAgainInsideTheStepAgainstTheStoredAllowance) {
  // Another node of the same caller paid from today's KB since this run began.
  host.kb_stored_elsewhere = 950;  // 50 KB left: Head's 100 KB is too much now
  Steps({"\r"});
  PlaceCurse(run, victim);
  EXPECT_EQ(host.minutes_left, 60);
  EXPECT_EQ(host.limits_changed, 0);
  EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
  EXPECT_EQ(host.log, std::vector<std::string>{
                          "Grimbo 3.1 : Curse on Vera Victim is too expensive by the stored "
                          "limits -> not placed, nothing charged"});
  ExpectColourText(host.screen(), 33, 16,
                   "@X04─@X0C─ @X0FT@X07oo @X0Fe@X07xpensive @X0Fn@X07ow: @X0Fn@X07othing "
                   "@X0Fc@X07harged @X0C─@X04─"_cp437);
}

TEST_F(SharedPlaceCurseTest, APaymentIsAddedToWhatTheStoreHoldsNotToAnOlderCount) {
  host.kb_stored_elsewhere = 500;
  Steps({"\r"});
  PlaceCurse(run, victim);
  EXPECT_EQ(Records("GRIMBO.CRS").size(), 1u);
  // The store held 50 + 500 = 550 KB, so the payment makes 650. Writing back the older count would
  // give 150 and lose the other node's use.
  EXPECT_EQ(host.Data().user.kb_downloaded_today, 550 + 100);
  EXPECT_EQ(run.kb_left_today, 1000 - 500 - 100);
}

// A payment whose store failed in a way nobody can judge yet (its frames may
// stand in the WAL): nothing is undone, the journal waits for the next
// holder of the busy flag, who keeps the curse when the payment is there
// after all and takes it back when it is not.
TEST_F(PlaceCurseTest, APaymentOfUnknownOutcomeIsLeftToTheNextHolder) {
  for (const bool reached_the_disk : {true, false}) {
    SCOPED_TRACE(reached_the_disk);
    // Both files, the log and the marks are reset because the first round leaves its records and
    // mark behind.
    host.WriteFile("GRIMBO.CRS", std::string(sizeof(CurseRecord), 'x'));
    host.WriteFile("GRIMBO.STF", "");
    host.log.clear();
    host.marks.clear();
    Steps({"\r"});
    // The commit fails with an unsettled result and queries still work, unlike in the test where
    // the payment is known not to be stored.
    host.commit_failure = StoreResult::kUnsettled;
    host.faults.on_step = [this](int n, FileStep step, std::string_view) {
      if (step == FileStep::kCommit) host.faults.fail_at = n;
    };
    PlaceCurse(run, victim);
    EXPECT_TRUE(NothingPaid());
    // Both new records are still in place, because undoing them now would lose a curse whose
    // payment may turn out to be stored.
    EXPECT_EQ(host.ReadFile("GRIMBO.CRS").size(), 2 * sizeof(CurseRecord));
    EXPECT_EQ(host.ReadFile("GRIMBO.STF").size(), sizeof(CurseRecord));
    ASSERT_TRUE(host.Exists("GRIMBO.PLC"));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0],
              "Grimbo 3.1 : Cannot tell whether the payment is stored in USERS.DB -> the next "
              "holder of the busy flag keeps the curse or takes it back");

    const std::string journal = host.ReadFile("GRIMBO.PLC");
    // The token is the 32 characters after the journal's first line. Adding it to the host's marks
    // plays a payment that did reach the disk; without it recovery finds no trace of one.
    const std::string token = journal.substr(journal.find('\n') + 1, 32);
    if (reached_the_disk) host.marks.push_back({token, 0});
    // The faults are lifted first so that recovery runs against working files.
    host.faults = {};
    host.log.clear();
    ASSERT_TRUE(RecoverCurseFiles(host, "Grimbo 3.1 : "));
    EXPECT_FALSE(host.Exists("GRIMBO.PLC"));
    // With the mark the pending file keeps the old and the new record and the history its one;
    // without it they go back to one and none.
    EXPECT_EQ(host.ReadFile("GRIMBO.CRS").size(), (reached_the_disk ? 2 : 1) * sizeof(CurseRecord));
    EXPECT_EQ(host.ReadFile("GRIMBO.STF").size(), (reached_the_disk ? 1 : 0) * sizeof(CurseRecord));
  }
}

}  // namespace
}  // namespace grimbo
