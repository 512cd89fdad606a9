// The hostile inputs of a careless sysop and a hostile caller, as a table:
// prices past 16 bits, a decoy of a protected user, a name list with a
// byte-order mark or a 51st line, and C0 and C1 control bytes in a name
// through every output (the caller's screen in both charsets, SYSTEM.LOG,
// the sysop's commands). Each row says what the caller or the sysop sees and
// that nothing stored is lost. The stalled caller has its own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/user_base.h"
#include "common/curse_record.h"
#include "curse/grimbo_main.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/vterm_screen.h"

namespace grimbo {
namespace {

using testing::TestHost;

struct Step {
  std::uint32_t at_ms;
  const char* keys;
};

struct CurseCase {
  const char* what;
  std::string ini;
  std::string protected_list;
  std::vector<std::pair<const char*, const char*>> users;  ///< name, alias
  std::vector<Step> script;                                ///< from the main menu to Exit
  std::vector<std::string> log;                            ///< lines the sysop finds, in this order
  std::vector<std::string> cursed;                         ///< victim fields stored in GRIMBO.CRS
  int minutes_left;                                        ///< the caller's, after the run
};

std::vector<std::string> Victims(const std::string& bytes) {
  std::vector<std::string> victims;
  for (std::size_t at = 0; at + sizeof(CurseRecord) <= bytes.size(); at += sizeof(CurseRecord)) {
    CurseRecord r{};
    std::copy_n(bytes.data() + at, sizeof r, reinterpret_cast<char*>(&r));
    victims.emplace_back(FieldText(r.victim));
  }
  return victims;
}

std::string FiftyOthers() {
  std::string list;
  for (int i = 0; i < 50; ++i) list += "Someone " + std::to_string(i) + "\n";
  return list;
}

TEST(HostileTable, WhatTheCallerAndTheSysopSeeAndNothingIsLost) {
  const std::vector<std::pair<const char*, const char*>> granny = {
      {"Mildred Hexley", "Granny Hex"}};
  // clang-format off
  const CurseCase cases[] = {
      {"prices past 16 bits are clamped, not wrapped into credits",
       "PinCostTimeHead=40000\nPinCostKBHead=99999\n",
       "",
       {{"Patrick O'Malley", "Paddy"}},
       // Curse Paddy; Enter on Head is refused as too dear; Escape; closing prompt; Exit.
       {{0, "\r"}, {1000, "paddy\r"}, {2000, "y"}, {3000, "\r"}, {4000, "\x1b"}, {5000, "\r"}, {6000, "8\r"}},
       {"Grimbo 3.1 : GRIMBO.INI PinCostKBHead=99999 is out of range -> 32767 used",
        "Grimbo 3.1 : GRIMBO.INI PinCostTimeHead=40000 is out of range -> 32767 used",
        "Grimbo 3.1 : User aborted curse on Patrick O'Malley "},
       {},
       60},
      {"a decoy named as the protected alias is refused too",
       "AliasMode=1\n",
       "Granny Hex\n",
       {{"Mildred Hexley", "Granny Hex"}, {"Granny Hex", ""}},
       {{0, "\r"}, {1000, "Granny Hex\r"}, {2000, "y"}, {3000, "\r"}, {4000, "y"}, {5000, "\r"}, {6000, "\r"},
        {7000, "8\r"}},
       {"Grimbo 3.1 : User tried to curse Mildred Hexley (protected user)",
        "Grimbo 3.1 : User tried to curse Granny Hex (protected user)", "Grimbo 3.1 : User Granny Hex not found"},
       {},
       60},
      {"a byte-order mark protects the first name all the same",
       "AliasMode=1\n",
       "\xEF\xBB\xBFGranny Hex\r\n",
       granny,
       {{0, "\r"}, {1000, "granny\r"}, {2000, "y"}, {3000, "\r"}, {4000, "\r"}, {5000, "8\r"}},
       {"Grimbo 3.1 : User tried to curse Mildred Hexley (protected user)", "Grimbo 3.1 : User granny not found"},
       {},
       60},
      {"a 51st line protects nobody, and the sysop is told",
       "AliasMode=1\nPinCostTimeHead=5\n",
       FiftyOthers() + "Granny Hex\n",
       granny,
       {{0, "\r"}, {1000, "granny\r"}, {2000, "y"}, {3000, "\r"}, {12000, "\r"}, {13000, "8\r"}},
       {"Grimbo 3.1 : GRIMBO.WHT holds more than 50 entries -> the rest protect nobody",
        "Grimbo 3.1 : User Mildred Hexley has been cursed in the Head "},
       {"Granny Hex"},
       55},
  };
  // clang-format on
  for (const CurseCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    host.Data().user.name = "Carl Curser";
    host.WriteIni(c.ini);
    host.WriteFile("GRIMBO.WHT", c.protected_list);
    for (const auto& [name, alias] : c.users) host.AddUser(name, alias);
    for (const Step& step : c.script) host.TypeAt(step.at_ms, step.keys);
    GrimboMain(host, 0, nullptr);
    EXPECT_TRUE(host.ScriptDone()) << "left by Exit";
    std::size_t from = 0;
    for (const std::string& line : c.log) {
      const auto at =
          std::find(host.log.begin() + static_cast<std::ptrdiff_t>(from), host.log.end(), line);
      ASSERT_NE(at, host.log.end()) << line;
      from = static_cast<std::size_t>(at - host.log.begin());
    }
    EXPECT_EQ(Victims(host.ReadFile("GRIMBO.CRS")), c.cursed);
    EXPECT_EQ(Victims(host.ReadFile("GRIMBO.STF")), c.cursed);
    EXPECT_EQ(host.minutes_left, c.minutes_left);
    EXPECT_FALSE(host.Exists("GRIMBO.BSY"));
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostileTable, ControlBytesOfANameReachNoTerminalRaw) {
  // A curser whose CP437 name holds the bytes of a C1 CSI (as UTF-8 would
  // write it, and raw), an ESC and an SO, as another program of the board
  // may store it; the curse waits for Esme.
  const std::string name =
      "\xc2\x9b"
      "2J\x1b[H\x0e\x9b"
      "Carl";
  testing::TempDir dir;
  ASSERT_EQ(testing::RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  {
    UserBase users(dir.path(), false);
    StoredUser user;
    user.record.name = name;
    ASSERT_TRUE(users.Add(user));
  }
  // The sysop cannot type the C1 CSI: CP437 has no such character.
  const testing::CommandResult refused =
      testing::RunGrimboCommand({"--sysdir", dir.path(), "user", "add",
                                 "\xc2\x9b"
                                 "2J"});
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.err.find('\x9b'), std::string::npos) << "the refusal shows it escaped";
  const testing::CommandResult decoy =
      testing::RunGrimboCommand({"--sysdir", dir.path(), "user", "add", "granny hex"});
  EXPECT_EQ(decoy.status, 1);
  EXPECT_EQ(decoy.err, "grimbo: \"granny hex\" is already the name or alias of another user\n");

  // A UTF-8 terminal, and raw CP437 to a terminal that named nothing (a
  // locale of another charset), which may obey 0x80-0x9F as C1 controls.
  for (const std::string charset : {"utf8", "cp437"}) {
    SCOPED_TRACE(charset);
    const char* had = std::getenv("LC_ALL");
    const std::string saved = had ? had : "";
    setenv("LC_ALL", charset == "utf8" ? "C.UTF-8" : "xx_YY.ISO-8859-1", 1);
    const CurseRecord record = MakeCurseRecord("Esme Nightshade", name, 0);
    std::ofstream(dir / "GRIMBO.CRS", std::ios::binary)
        .write(reinterpret_cast<const char*>(&record), sizeof record);
    const testing::CommandResult call = testing::RunGrimboCommand(
        {"--sysdir", dir.path(), "run", "GR_CHECK", "--user", "Esme Nightshade"}, "\r");
    if (had)
      setenv("LC_ALL", saved.c_str(), 1);
    else
      unsetenv("LC_ALL");
    EXPECT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(ReadAll(dir / "GRIMBO.CRS"), "") << "the curse was applied";
    // An 8-bit terminal for the raw bytes: it obeys C1 controls.
    testing::VtermScreen term(charset == "utf8");
    term.Feed(call.out);
    // The banner and the notice with the name drawn, not obeyed (the
    // terminal given back at the end has scrolled one line).
    EXPECT_TRUE(term.Shows("[KVB] Productions")) << term.Text();
    EXPECT_TRUE(term.Shows(charset == "utf8" ? "2J\u2190[H\u266b" : "2J<[H")) << term.Text();
    EXPECT_TRUE(term.Shows("Carl has cursed you in the ")) << term.Text();
    if (charset == "cp437") {
      EXPECT_EQ(call.out.find('\x9b'), std::string::npos);
      EXPECT_EQ(call.out.find('\x0e'), std::string::npos);
    } else {
      EXPECT_EQ(call.out.find("\xc2\x9b"), std::string::npos);
    }
  }

  // A caller types a C1 CSI at the name prompt of a UTF-8 terminal: no
  // CP437 character, so no key.
  testing::RunGrimboCommand(
      {"--sysdir", dir.path(), "run", "GRIMBO", "--user", "Esme Nightshade", "--charset", "utf8"},
      "\r\xc2\x9b"
      "2Jzzz\r");
  const std::string log = ReadAll(dir / "SYSTEM.LOG");
  EXPECT_NE(log.find("Grimbo 3.1 : User 2Jzzz not found"), std::string::npos) << log;

  // The sysop's commands print the CP437 name's glyphs, its C0 bytes escaped.
  const std::string escaped = "\u252c\u00a22J\\x1B[H\\x0E\u00a2Carl";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"user", "list"},
        std::vector<std::string>{"user", "show", "\u252c\u00a22J\x1b[H\x0e\u00a2Carl"}}) {
    std::vector<std::string> args{"--sysdir", dir.path()};
    args.insert(args.end(), command.begin(), command.end());
    const testing::CommandResult r = testing::RunGrimboCommand(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(escaped), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x9b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
  for (const char* byte : {"\x9b", "\x1b", "\x0e"}) EXPECT_EQ(log.find(byte), std::string::npos);
}

}  // namespace
}  // namespace grimbo
