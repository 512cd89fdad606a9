// The door's caller in USERS.DB: registered on the first run, brought up to
// the board's word on every later one.
#include "door/door_caller.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

// Registers callers from hand-made drop files in a user base of their own and checks the stored
// user that comes back, along with the number of users. Each test starts with an empty base, so
// the order of calls inside it matters: the first call creates a user, and later ones must either
// find that user, add another or be refused. The cases turn on how name and alias are matched.
DropFile Drop(std::string real_name, std::string alias, std::int16_t security, bool ansi) {
  DropFile drop;
  drop.real_name = std::move(real_name);
  drop.alias = std::move(alias);
  drop.security_level = security;
  drop.ansi = ansi;
  drop.minutes_left = 33;
  return drop;
}

class DoorCallerTest : public ::testing::Test {
 protected:
  // The directory is declared before the user base because members are built in this order and
  // destroyed in reverse: it must exist before the base opens and outlast it.
  testing::TempDir dir;
  UserBase users{dir.path(), true};
};

TEST_F(DoorCallerTest, AFirstCallRegistersTheCaller) {
  const StoredUser user = RegisterCaller(users, Drop("Ann Example", "Annie", 50, true));
  EXPECT_EQ(user.record.name, "Ann Example");
  EXPECT_EQ(user.record.alias, "Annie");
  EXPECT_EQ(user.record.security_level, 50);
  EXPECT_TRUE(HasAnsi(user.record));
  EXPECT_EQ(user.minutes_left, 33);
  EXPECT_EQ(user.record.kb_downloaded_today, 0);
  EXPECT_EQ(users.Count(), 1);
}

TEST_F(DoorCallerTest, LaterCallsTakeTheBoardsWord) {
  RegisterCaller(users, Drop("Ann Example", "Annie", 50, true));
  // A count other than zero, so that a second registration which reset the counters would show.
  users.Change("Ann Example", [](StoredUser& u) { u.record.kb_downloaded_today = 77; });

  // Promoted, on a terminal without ANSI, and no alias in this drop file:
  // the stored alias stays, and so do the day's counters.
  const StoredUser user = RegisterCaller(users, Drop("ann example", "", 90, false));
  // The lookup ignores case, and the spelling stored first wins over the one in the later drop
  // file.
  EXPECT_EQ(user.record.name, "Ann Example");
  EXPECT_EQ(user.record.alias, "Annie");
  EXPECT_EQ(user.record.security_level, 90);
  EXPECT_FALSE(HasAnsi(user.record));
  EXPECT_EQ(user.record.kb_downloaded_today, 77);
  EXPECT_EQ(users.Count(), 1);
}

// The first 25 characters of the long name end in the blank after "Ros", which is dropped, leaving
// 24. An empty real name falls back to the alias.
TEST_F(DoorCallerTest, TheNameIsWhatACurseRecordHolds) {
  const struct {
    const char* real_name;
    const char* alias;
    const char* name;
  } cases[] = {
      {"Alexandra Montgomery-Ros Wellington", "Alex",
       "Alexandra Montgomery-Ros"},  // 25, then the blank
      {"", "Handle Only", "Handle Only"},
  };
  for (const auto& c : cases) {
    const StoredUser user = RegisterCaller(users, Drop(c.real_name, c.alias, 10, true));
    EXPECT_EQ(user.record.name, c.name);
    EXPECT_LE(user.record.name.size(), 25u);
  }
}

TEST_F(DoorCallerTest, OneCallerIsOneUserWhicheverFileTheBoardWrites) {
  // name, alias as each file gives them; the user each must reach.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> runs;
    const char* name;
  } cases[] = {
      {"DOOR.SYS (alias on line 10) first, then DOOR32.SYS",
       {{"Spooky", "Spooky"}, {"John Smith", "Spooky"}},
       "Spooky"},
      {"DOOR32.SYS first, then DOOR.SYS", {{"Jane Roe", "Jinx"}, {"Jinx", "Jinx"}}, "Jane Roe"},
      {"an old DOOR.SYS with no alias line", {{"Kay Lo", "Kilo"}, {"KILO", ""}}, "Kay Lo"},
      {"DORINFO1.DEF in upper case", {{"Mary Major", ""}, {"MARY MAJOR", ""}}, "Mary Major"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one user base, so each is measured from the count it found.
    const std::int32_t before = users.Count();
    for (const auto& [name, alias] : c.runs)
      EXPECT_EQ(RegisterCaller(users, Drop(name, alias, 20, true)).record.name, c.name);
    EXPECT_EQ(users.Count(), before + 1);
  }
}

// Sharing an alias is not enough to be the same user. "Spooky" above was matched because the
// stored name itself was the alias; here the stored name is a different real name.
TEST_F(DoorCallerTest, AHandleOfADifferentRealNameIsNotTaken) {
  RegisterCaller(users, Drop("Mildred Hexley", "Mildred", 20, true));
  const StoredUser eve = RegisterCaller(users, Drop("Eve Decoy", "Mildred", 20, true));
  EXPECT_EQ(eve.record.name, "Eve Decoy");
  EXPECT_EQ(eve.record.alias, "") << "the alias is another user's";
  EXPECT_EQ(users.Find("Mildred Hexley")->record.alias, "Mildred");
  EXPECT_EQ(users.Count(), 2);
}

TEST_F(DoorCallerTest, LongNamesSharingTwentyFiveCharactersAreNotMerged) {
  const std::string first = "Bartholomew Featherstonehaugh-Smith";
  const std::string second = "Bartholomew Featherstonehaugh-Jones";
  const StoredUser user = RegisterCaller(users, Drop(first, "", 30, true));
  EXPECT_EQ(user.record.name, "Bartholomew Featherstoneh");
  // The same id shows that the whole name is compared, not just the 25 characters in the record.
  EXPECT_EQ(RegisterCaller(users, Drop(first, "", 40, true)).id, user.id)
      << "the same caller again";
  try {
    RegisterCaller(users, Drop(second, "", 99, true));
    ADD_FAILURE() << "merged";
  } catch (const DoorCallerError& e) {
    EXPECT_EQ(std::string(e.what()),
              "the caller \"" + second +
                  "\" shares the first 25 characters of the name with the user \"" + first +
                  "\"; Grimbo keeps 25 characters of a name, so it cannot tell them apart");
  }
  // The level is 40 from the second call, not 99: the refused call left the user alone.
  EXPECT_EQ(users.Find("Bartholomew Featherstoneh")->record.security_level, 40);
}

}  // namespace
}  // namespace grimbo
