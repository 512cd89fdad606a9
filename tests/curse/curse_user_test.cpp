// CurseUser on the scripted host: the screen and the input, the search in
// record order, confirmation, protected users, not found, and the closing.
#include "curse/curse_user.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/screen_texts.h"
#include "host/cp437.h"
#include "tests/curse/curse_fixture.h"
#include "tests/support/screen_expect.h"

namespace {

// Fault injection for the victim buffer: the next nothrow allocation fails.
bool fail_next_nothrow_new = false;

}  // namespace

// Replaces the program-wide nothrow allocator, so it serves the whole test binary. While the flag
// is down it passes the request to the ordinary operator new and turns its exception into a null
// pointer, since a noexcept function must not let one out.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_next_nothrow_new) {
    // The flag drops before the failure is reported, so one arming fails exactly one allocation
    // and later ones succeed again.
    fail_next_nothrow_new = false;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace grimbo {
namespace {

using testing::ExpectBlank;
using testing::ExpectColourText;

// Adds one way of running a curse to the shared fixture: the texts of the questions are gathered
// while CurseUser runs, because the screen is overwritten before it returns.
class CurseUserTest : public testing::CurseRunTest {
 protected:
  /// Row 14 from column 31 at every yes/no question.
  std::vector<std::string> Offers() {
    // The call runs the whole curse, so users and keys must be in place beforehand. The result has
    // one entry per question, in the order asked, and is empty when no question came.
    std::vector<std::string> offers;
    host.on_ask = [&] { offers.push_back(Trimmed(host.screen().Text(14, 31, 44))); };
    CurseUser(run);
    return offers;
  }
  // A text of blanks alone gives an empty string: find_last_not_of returns npos, and npos + 1
  // wraps to 0.
  static std::string Trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
};

TEST_F(CurseUserTest, EmptyLineLogsAbortAndStillEndsWithThePrompt) {
  host.AddUser("John Smith");
  // Puts a mark on the screen first, so that the blank pin cells checked below show a removal and
  // not just a screen never drawn on.
  DrawPinMark(host, kHeart, true);  // left by an earlier curse
  Steps({"\r", "\r"});
  CurseUser(run);

  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 : User aborted curse"});
  const ScreenModel& s = host.screen();
  ExpectColourText(s, 31, 7, "@X09▌@X1E               Curse a user               @X09▐"_cp437);
  ExpectColourText(s, 31, 9,
                   "@X0FE@X07nter @X0Fn@X07ame @X0Fo@X07r @X0Fa@X07lias @X0Fo@X07f @X0Ft@X07he "
                   "@X0Fu@X07ser @X0Ft@X07o @X0Fc@X07urse @X0F:");
  ExpectColourText(s, 40, 10, "@X07(@X0Fe@X07mpty @X0Fl@X07ine @X0Ft@X07o @X0Fa@X07bort)");
  ExpectBlank(s, 31, 14, 44, 0x07);  // no search, no message
  ExpectColourText(s, 33, 20, kContinuePromptText);
  // Goes through all of kPinMarks though only the Heart was drawn: each cell must end as a blank
  // that still carries its mark's attribute, which keeps the doll's colour there.
  for (const PinMark& mark : kPinMarks) {
    EXPECT_EQ(s.At(mark.column, mark.row).ch, ' ');
    EXPECT_EQ(s.At(mark.column, mark.row).attr, mark.attr);
  }
  // The record file holds the text and its closing NUL. The node slot has a fixed 31 bytes and its
  // own wording: 23 characters and 8 NULs.
  EXPECT_EQ(host.ReadFile("USERDOES.1"), std::string("Grimbo : Cursing user") + '\0');
  EXPECT_EQ(host.ReadFile("ZEPHOL.ON").substr(0, 31),
            std::string("Grimbo : Cursing a user") + std::string(8, '\0'));
}

TEST_F(CurseUserTest, MatchesComeInRecordOrderAndDecliningAllIsNotFound) {
  host.AddUser("John Smith", "Smithy");
  host.AddUser("Anna Other", "Annie");
  host.AddUser("Mary Jones", "Johnny");  // by alias alone
  // One "n" for each of the two expected matches, then Enter for the closing prompt. Anna Other
  // gets no key, since neither her name nor her alias matches.
  Steps({"john\r", "n", "n", "\r"});

  EXPECT_EQ(Offers(), (std::vector<std::string>{"Found John Smith,", "Found Mary Jones,"}));
  ExpectColourText(host.screen(), 31, 14, "@X0FU@X07ser @X0Fn@X07ot @X0Ff@X07ound");
  ExpectBlank(host.screen(), 31, 15, 43, 0x0F);  // wiped in the question's white
  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 : User john not found"});
  EXPECT_FALSE(host.Exists("GRIMBO.CRS"));
}

TEST_F(CurseUserTest, UnreadableRecordIsSkippedNotMatchedOnTheRecordBefore) {
  host.AddUser("John Smith");
  host.AddUser("Johanna Gone");
  host.AddUser("Anna Other");
  // Counted from 0, so this is Johanna Gone. Her name would match "john" as well, and a search
  // that went on with the buffer of the record before would offer John Smith twice.
  host.unreadable_records = {1};
  Steps({"john\r", "n", "\r"});

  EXPECT_EQ(Offers(), std::vector<std::string>{"Found John Smith,"});
  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 : User john not found"});
}

TEST_F(CurseUserTest, NoUsersIsNotFoundAtOnce) {
  // Just the name and the closing Enter: with no records there is no question to answer.
  Steps({"anybody\r", "\r"});
  EXPECT_TRUE(Offers().empty());
  ExpectColourText(host.screen(), 31, 14, "@X0FU@X07ser @X0Fn@X07ot @X0Ff@X07ound");
  EXPECT_EQ(host.log, std::vector<std::string>{"Grimbo 3.1 : User anybody not found"});
}

TEST_F(CurseUserTest, MatchLinesWithAndWithoutAliasMode) {
  for (const bool alias_mode : {false, true}) {
    SCOPED_TRACE(alias_mode);
    // These locals hide the fixture's members, so each mode starts with a fresh screen, log and
    // key script. The record paths can stay empty because the match is declined.
    testing::WatchedHost host;
    ActivityPublisher activity{host};
    KeyReader keys{host};
    GrimboRun run{host, activity, keys, GrimboConfig{}, 1000, "", ""};
    run.config.alias_mode = alias_mode;
    host.AddUser("Jane Doe", "Dizzy");
    host.TypeAt(1000, "dizzy\r");
    host.TypeAt(2000, "n");
    host.TypeAt(3000, "\r");
    std::optional<ScreenModel> asked;
    // Copies the screen while the question is up; afterwards the not-found message takes the place
    // of the match line.
    host.on_ask = [&] { asked = host.screen(); };
    CurseUser(run);

    // Stops here if no question came, as the checks below read through the optional.
    ASSERT_TRUE(asked);
    // The "F" keeps the spinner's yellow.
    if (alias_mode) {
      ExpectColourText(*asked, 31, 14, "@X0EF@X07ound @X0BDizzy");
      ExpectBlank(*asked, 31, 15, 44, 0x07);
    } else {
      ExpectColourText(*asked, 31, 14, "@X0EF@X07ound @X0BJane Doe@X07,");
      ExpectColourText(*asked, 31, 15, "@X0Fa@X07lias @X0BDizzy");
    }
    ExpectColourText(*asked, 31, 16, "@X0FC@X07urse @X0Ft@X07his @X0Fp@X07erson @X0F? ");
  }
}

TEST_F(CurseUserTest, SpinnerTurnsOncePerRecordInYellowBeforeItsMatchTest) {
  for (int i = 0; i < 6; ++i) host.AddUser("User " + std::to_string(i));
  Steps({"nobody\r", "\r"});
  std::string spun;
  // The hook runs before the match test itself, so the cell already shows the turn that belongs to
  // this record.
  host.on_fuzzy = [&](std::string_view text) {
    // The hook is called for aliases too; counting those would record a turn twice for one user.
    if (text.substr(0, 4) != "User") return;  // the alias try of the same record
    const Cell& cell = host.screen().At(44, 14);
    EXPECT_EQ(cell.attr, 0x0E);
    spun += static_cast<char>(cell.ch);
  };
  CurseUser(run);
  // Six records take the four signs in turn and start again: the fifth shows the first sign, the
  // sixth the second.
  EXPECT_EQ(spun, "|/-\\|/");
  // The not-found message is 14 columns wide and covers the spinner.
  ExpectColourText(host.screen(), 31, 14, "@X0FU@X07ser @X0Fn@X07ot @X0Ff@X07ound");
}

TEST_F(CurseUserTest, ProtectedUserIsRefusedAndALaterMatchCanBeConfirmed) {
  // The list holds one name per line. The lower-case entry must still protect John Smith, so case
  // does not count, nor do the CR LF line ends.
  host.WriteFile("GRIMBO.WHT", "Somebody\r\njohn smith\r\n");
  host.AddUser("John Smith");
  host.AddUser("Johnny Walker");
  // In order: the name, yes to John Smith, Enter after the refusal, yes to Johnny Walker, Escape
  // at the pin choice, Enter at the closing prompt.
  Steps({"john\r", "y", "\r", "y", "\x1b", "\r"});
  std::optional<ScreenModel> refused;
  host.on_wait = [&] {
    // This hook runs at every wait for a typed key. The refusal's prompt stands on row 19 and the
    // closing one on row 20, so the row picks the right moment, and the first hit is kept.
    if (!refused && host.screen().row() == 19) refused = host.screen();
  };

  // John Smith is offered although he is protected: the list is consulted after the yes, and a
  // refusal lets the search go on to the next match.
  EXPECT_EQ(Offers(), (std::vector<std::string>{"Found John Smith,", "Found Johnny Walker,"}));
  ASSERT_TRUE(refused);
  ExpectColourText(*refused, 31, 14,
                   "@X0FY@X07ou @X0Fc@X07an't @X0Fc@X07urse @X0Ft@X07hat @X0Fp@X07erson");
  ExpectColourText(*refused, 31, 15,
                   "@X0FH@X07e @X0Fo@X07r @X0Fs@X07he @X0Fi@X07s @X0Fp@X07rotected @X0Fb@X07y "
                   "@X0Fm@X07agic");
  ExpectBlank(*refused, 31, 16, 43, 0x0F);  // the question's white
  ExpectColourText(*refused, 33, 19, kContinuePromptText);
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "Grimbo 3.1 : User tried to curse John Smith (protected user)",
                          "Grimbo 3.1 : User aborted curse on Johnny Walker "}));
}

TEST_F(CurseUserTest, ProtectionIsByTheComparedKeyOrTheKeyTheRecordWouldStore) {
  // Each case pairs a list with the alias of John Smith. Without alias mode the name decides, so
  // "Smithy" in the list does not help him; with it the alias decides, and then his name in the
  // list does not, unless the alias is empty.
  struct {
    bool alias_mode;
    const char* list;
    const char* alias;
    bool is_protected;
  } cases[] = {
      {false, "John Smith\n", "Smithy", true},
      {false, "Smithy\n", "Smithy", false},
      {true, "Smithy\n", "Smithy", true},
      {true, "John Smith\n", "Smithy", false},
      // In alias mode a user without alias is compared by the empty alias,
      // so a blank line protects them, and stored (so protected) by name.
      {true, "Other\n\nMore\n", "", true},
      {true, "Other\nMore\n", "", false},
      {true, "John Smith\n", "", true},
      {false, "Other\n\nMore\n", "", false},
      // A user with an alias is not protected by a blank line.
      {true, "Other\n\nMore\n", "Smithy", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + "/" + c.alias + (c.alias_mode ? " alias mode" : ""));
    testing::WatchedHost host;
    ActivityPublisher activity{host};
    KeyReader keys{host};
    GrimboRun run{host, activity, keys, GrimboConfig{}, 1000, "", ""};
    run.config.alias_mode = c.alias_mode;
    host.WriteFile("GRIMBO.WHT", c.list);
    host.AddUser("John Smith", c.alias);
    // Protected: Escape is no Enter for the prompt. Else: Escape leaves the pins.
    for (std::uint32_t i = 0; const char* step : {"john\r", "y", "\x1b", "\r", "\r"})
      host.TypeAt(1000 * ++i, step);
    CurseUser(run);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log[0] == "Grimbo 3.1 : User tried to curse John Smith (protected user)",
              c.is_protected);
    // After a refusal the search runs on past the only user, so its last line is the not-found
    // one.
    EXPECT_EQ(host.log.back(), c.is_protected ? "Grimbo 3.1 : User john not found"
                                              : "Grimbo 3.1 : User aborted curse on John Smith ");
  }
}

TEST_F(CurseUserTest, ConfirmedVictimGoesToThePinChoiceAndTheMarkIsRemovedAfter) {
  host.AddUser("Vera Victim");
  // The name, the default answer, one step down from the Head to the Arm, the choice, the closing.
  // With TestPins the Arm costs 10 minutes, within the 60 the fixture grants.
  Steps({"vera\r", "\r", "z", "\r", "\r"});  // Enter is yes; Arm; Enter; closing
  CurseUser(run);
  const auto records = Records("GRIMBO.CRS");
  // Guards the reads of records[0]: a missing curse must end the test here.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(testing::Field(records[0].victim), "Vera Victim");
  EXPECT_EQ(records[0].part, kArm);
  const PinMark& arm = kPinMarks[kArm];
  EXPECT_EQ(host.screen().At(arm.column, arm.row).ch, ' ');
  EXPECT_EQ(host.log.back(), "Grimbo 3.1 : User Vera Victim has been cursed in the Arm  ");
}

TEST_F(CurseUserTest, NoVictimBufferEndsTheSearchWithALogLine) {
  host.AddUser("John Smith");
  Steps({"john\r", "\r"});
  host.on_ask = [] { ADD_FAILURE() << "no search without a buffer"; };
  // Armed last, after the user and the keys are set up, so that no earlier nothrow allocation can
  // use up the failure.
  fail_next_nothrow_new = true;
  CurseUser(run);
  // If CurseUser made no nothrow allocation the flag would still be up and would hit a later test
  // in the same process.
  fail_next_nothrow_new = false;
  EXPECT_EQ(host.log, std::vector<std::string>{
                          "Grimbo 3.1 : No memory for the search for john, search ended"});
  ExpectColourText(host.screen(), 33, 20, kContinuePromptText);
}

}  // namespace
}  // namespace grimbo
