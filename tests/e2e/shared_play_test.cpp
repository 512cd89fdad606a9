// Shared play on the real host (GRIMBO.INI SharedPlay=1): five callers on
// five nodes are in GRIMBO at once and each curses the next, while a victim
// logs on and meets the curse placed on them; a curser killed during the
// spell has placed and paid nothing; every curse is stored and paid once.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

// Each curses the next, in the head (100 KB and 5 minutes, grimbo init's price).
const std::array<const char*, 5> kCallers = {"Sysop", "Mildred Hexley", "Esme Nightshade",
                                             "Patrick O'Malley", "Zelda Quill"};
constexpr int kHead = 0;

class SharedPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init", "--demo"}).status, 0);
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "user", "add", "Zelda Quill"}).status, 0);
    std::ofstream(dir_ / "GRIMBO.INI", std::ios::app) << "SharedPlay=1\n";
    const std::string board = WholeFile(dir_ / "BOARD.INI");
    std::ofstream(dir_ / "BOARD.INI", std::ios::trunc) << "Nodes=8\n" << board;
  }
  std::string Show(const std::string& user) const {
    return RunGrimboCommand({"--sysdir", dir_.path(), "user", "show", user}).out;
  }
  std::unique_ptr<PtySession> Grimbo(const std::string& user) const {
    auto call = std::make_unique<PtySession>(
        std::vector<std::string>{"--sysdir", dir_.path(), "run", "GRIMBO", "--user", user});
    EXPECT_TRUE(call->WaitForText("Grimbo Main Menu")) << user << "\n" << call->screen().Text();
    EXPECT_FALSE(call->screen().Shows("in use on another node")) << user;
    return call;
  }
  /// Curse a user: the name, yes, Head.
  static void CurseUpToTheSpell(PtySession& call, const std::string& victim) {
    call.Send("\r");
    ASSERT_TRUE(call.WaitForText("Enter name or alias of the user to curse :"))
        << call.screen().Text();
    call.Send(victim + "\r");
    ASSERT_TRUE(call.WaitForText("Curse this person ?")) << call.screen().Text();
    ASSERT_TRUE(call.screen().Shows(victim)) << call.screen().Text();
    call.Send("y");
    ASSERT_TRUE(call.WaitForText("Where do you want the pin ?")) << call.screen().Text();
    call.Send("\r");
    ASSERT_TRUE(call.WaitForText("Pronouncing spell")) << call.screen().Text();
  }

  TempDir dir_;
};

TEST_F(SharedPlay, FiveCallersInGrimboAtOnceEachCursesAnother) {
  std::vector<std::unique_ptr<PtySession>> calls;
  for (const char* user : kCallers) calls.push_back(Grimbo(user));
  if (HasFailure()) return;
  // All five spells at once, each curse placed under the flag in turn.
  for (std::size_t i = 0; i < calls.size(); ++i)
    CurseUpToTheSpell(*calls[i], kCallers[(i + 1) % kCallers.size()]);
  for (auto& call : calls) {
    ASSERT_TRUE(call->WaitForText("Victim has been cursed")) << call->screen().Text();
    call->Send("\r");
  }

  // Mildred logs on on a sixth node while the five are still in GRIMBO:
  // the curse Sysop placed is applied now, not at a later logon.
  {
    PtySession check({"--sysdir", dir_.path(), "run", "GR_CHECK", "--user", kCallers[1]});
    ASSERT_TRUE(check.WaitForText("Sysop has cursed you in the head")) << check.screen().Text();
    check.Send("\r");
    EXPECT_EQ(check.WaitForExit(), 0);
  }

  // Sysop again, on another node, killed during the spell: that curse is
  // neither placed nor paid (checked below with the others).
  auto sixth = std::make_unique<PtySession>(
      std::vector<std::string>{"--sysdir", dir_.path(), "run", "GRIMBO", "--user", "Sysop"});
  ASSERT_TRUE(sixth->WaitForText("Grimbo Main Menu")) << sixth->screen().Text();
  CurseUpToTheSpell(*sixth, kCallers[2]);
  sixth->Signal(SIGKILL);
  sixth->WaitForExit();

  const std::vector<std::string> exit_keys = {"\x1b[A", "\r"};
  for (auto& call : calls) {
    for (const std::string& key : exit_keys) call->Send(key);
    EXPECT_EQ(call->WaitForExit(), 0);
  }

  // Five curses in the history, once each; Mildred's applied, four pending.
  const std::string history = WholeFile(dir_ / "GRIMBO.STF");
  const std::string pending = WholeFile(dir_ / "GRIMBO.CRS");
  ASSERT_EQ(history.size(), 5 * sizeof(CurseRecord));
  ASSERT_EQ(pending.size(), 4 * sizeof(CurseRecord));
  for (std::size_t i = 0; i < kCallers.size(); ++i) {
    const std::string victim = kCallers[(i + 1) % kCallers.size()];
    const std::string record = RecordBytes(MakeCurseRecord(victim, kCallers[i], kHead));
    EXPECT_NE(history.find(record), std::string::npos) << kCallers[i];
    EXPECT_EQ(pending.find(record) != std::string::npos, i != 0) << kCallers[i];
    // Paid once: 100 KB of today's allowance (Mildred also lost 250 KB to Sysop's curse).
    const std::string shown = Show(kCallers[i]);
    EXPECT_NE(shown.find(i == 1 ? "kb_today: 350\n" : "kb_today: 100\n"), std::string::npos)
        << shown;
  }
}

}  // namespace
}  // namespace grimbo::testing
