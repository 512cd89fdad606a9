// BOARD.INI: defaults for what is missing, a clear error for a bad value, and
// the text init writes read back as it was written.
#include "board/board_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::TempDir;

// Writes BOARD.INI texts into temporary directories and reads them with ReadBoardSettings. A
// missing file or key gives the default, such as 4 nodes, while a key with a bad value throws
// BoardSettingsError and does not fall back. For refused texts the tests look for a piece of the
// message and for the path of the file.
TEST(BoardSettings, AMissingFileGivesTheDefaults) {
  TempDir dir;
  EXPECT_TRUE(ReadBoardSettings(dir.path()) == (BoardSettings{4, 5, 70, 10, 60, 1000, 60}));
}

TEST(BoardSettings, TheWrittenTextReadsBack) {
  TempDir dir;
  // Each value differs from its default, so a key that BoardSettingsText left out would read back
  // as the default and fail the comparison.
  const BoardSettings written{12, 9, 55, 20, 7, 300, 25};
  std::ofstream(dir / "BOARD.INI") << BoardSettingsText(written);
  EXPECT_TRUE(ReadBoardSettings(dir.path()) == written);
}

TEST(BoardSettings, ValuesAreCheckedAndKeysFoundWithoutCase) {
  struct Case {
    const char* text;
    // Rows that do not set Nodes expect the default of 4, which also shows that a line behind a
    // semicolon is not read. The 0 in refused rows is not looked at.
    int nodes;          // when valid
    const char* error;  // a piece of the error line, or nullptr
  };
  // clang-format off
  const Case cases[] = {
      {"nodes=8\n", 8, nullptr},
      {"; Nodes=9\nIdleMinutes=3\n", 4, nullptr},
      {"Nodes = 255 \n", 255, nullptr},
      {"Nodes=0\n", 0, "Nodes must be a whole number from 1 to 255, not \"0\""},
      {"Nodes=256\n", 0, "from 1 to 255, not \"256\""},
      {"Nodes=four\n", 0, "not \"four\""},
      {"Nodes=4x\n", 0, "not \"4x\""},
      {"Nodes=\n", 0, "not \"\""},
      {"FuzzyRate=101\n", 0, "FuzzyRate must be a whole number from 1 to 100"},
      {"NewUserSecurity=-1\n", 0, "NewUserSecurity must be"},
      {"IdleMinutes=99999999999\n", 0, "IdleMinutes must be"},
      {"StallSeconds=0\n", 0, "StallSeconds must be a whole number from 1 to 3600"},
      {"DefaultKbPerDay=40000\n", 0, "DefaultKbPerDay must be a whole number from 0 to 32767"},
      {"DefaultMinutesPerDay=-1\n", 0, "DefaultMinutesPerDay must be"},
      {"RloginAllow=127.0.0.1, ::1 192.0.2.7\n", 4, nullptr},
      {"RloginAllow=bbs.example.org\n", 0, "RloginAllow must be numeric addresses, not \"bbs.example.org\""},
      {"RloginAllow=127.0.0.1,10.0.0\n", 0, "RloginAllow must be numeric addresses"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    std::ofstream(dir / "BOARD.INI") << c.text;
    if (!c.error) {
      EXPECT_EQ(ReadBoardSettings(dir.path()).nodes, c.nodes);
      continue;
    }
    try {
      ReadBoardSettings(dir.path());
      // Reached only when the bad value was accepted without an exception.
      ADD_FAILURE() << "no error";
    } catch (const BoardSettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir / "BOARD.INI"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace grimbo
