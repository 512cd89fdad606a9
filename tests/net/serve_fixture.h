// ServeTest: a board made by grimbo init with two users who have network
// passwords, for the tests that run grimbo serve on it; BOARD.INI lines of
// the test's own, a telnet caller through the logon and SYSTEM.LOG.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/serve_session.h"
#include "tests/support/ssh_client.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {

inline constexpr const char* kMenu = "Grimbo Main Menu";
inline constexpr const char* kExitKeys = "\x1b[A\r";  // the menu bar wraps round to Exit

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunGrimboCommand({"--sysdir", dir_.path(), "init", "--demo"}).status, 0);
    UserBase users(dir_.path(), false);
    users.SetPasswordHash("Mildred Hexley", HashPassword("hex-and-pins"));
    users.SetPasswordHash("Esme Nightshade", HashPassword("shade-and-pins"));
  }

  /// BOARD.INI lines that win over the file's own (the first line of a key wins).
  void Settings(const std::string& lines) {
    const std::string text = WholeFile(dir_ / "BOARD.INI");
    std::ofstream(dir_ / "BOARD.INI", std::ios::trunc) << lines << "\n" << text;
  }

  /// A raw telnet caller through the logon; the main menu is on its screen.
  std::unique_ptr<SocketCaller> LogOn(ServeSession& server, const std::string& name,
                                      const std::string& password) {
    auto caller = std::make_unique<SocketCaller>(server.telnet_port());
    EXPECT_TRUE(caller->WaitFor("Name: ")) << caller->received();
    caller->Send(name + "\r\n");
    EXPECT_TRUE(caller->WaitFor("Password: ")) << caller->received();
    caller->Send(password + "\r\n");
    return caller;
  }

  /// Three telnet calls of three wrong passwords for Mildred Hexley each
  /// (guess-0 to guess-8), each ending after its third: one guess is left.
  void NineWrongPasswords(ServeSession& server) {
    int failures = 0;
    for (int call = 0; call < 3; ++call) {
      auto caller = LogOn(server, "Mildred Hexley", "guess-" + std::to_string(failures++));
      for (int more = 0; more < 2; ++more) {
        ASSERT_TRUE(caller->WaitFor("Wrong password.\r\nPassword: ")) << caller->received();
        caller->Send("guess-" + std::to_string(failures++) + "\r\n");
        caller->WaitFor("Wrong password.");
      }
      ASSERT_TRUE(caller->WaitForClose()) << caller->received();
      EXPECT_NE(caller->received().find("Goodbye."), std::string::npos);
    }
  }

  std::string Log() { return WholeFile(dir_ / "SYSTEM.LOG"); }

  TempDir dir_;
};

}  // namespace grimbo::testing
