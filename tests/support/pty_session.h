// PtySession: the grimbo command (or a caller's client program) in a
// pseudo-terminal of 80x25, for end-to-end tests.
//
// It starts the binary (GRIMBO_BINARY) with the given arguments, sends bytes
// as a caller's keyboard would, and reads the program's output into a
// libvterm screen, so a test sees what a person would: cell by cell,
// character and colour. Waits are bounded; a test that waits in vain fails
// with the screen in its message instead of hanging.
//
//   PtySession call({"--sysdir", dir, "run", "GR_CHECK", "--user", "Zed"});
//   ASSERT_TRUE(call.WaitForText("Hit [ENTER]")) << call.screen().Text();
//   call.Send("\r");
//   EXPECT_EQ(call.WaitForExit(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace grimbo::testing {

class PtySession {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10000};

  /// Starts grimbo with args. The environment is the test's own with
  /// LC_ALL=C.UTF-8 and TERM=xterm, then each "NAME=value" of env.
  explicit PtySession(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});
  /// Starts another program (found in PATH) with args, as a caller's client
  /// (telnet, ssh) runs in the caller's terminal.
  static std::unique_ptr<PtySession> Client(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::vector<std::string>& env = {});
  /// Hangs up and reaps the process, killing it if it lingers.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types bytes on the terminal's keyboard.
  void Send(std::string_view bytes);
  /// Reads output until the screen shows text (UTF-8) on one row; false on
  /// time-out or when the program ends without showing it.
  bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = kTimeout);
  /// Reads output until the program ends; its exit status, 128 + the signal
  /// when a signal ended it, -1 on time-out.
  int WaitForExit(std::chrono::milliseconds timeout = kTimeout);
  /// Reads whatever output arrives for a while (for "nothing changes" checks).
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

  /// Closes the terminal: the program sees a hang-up (SIGHUP, end of input).
  void HangUp();
  /// Sends a signal to the program.
  void Signal(int signal);
  /// True while the terminal's line discipline is canonical (cooked, as a
  /// shell leaves it), false in raw mode.
  bool Canonical() const;

  const VtermScreen& screen() const { return screen_; }
  /// Every byte the program wrote.
  const std::string& output() const { return output_; }

 private:
  PtySession(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env);
  /// Reads what is there within wait; false when the program has ended.
  bool Pump(std::chrono::milliseconds wait);
  void Reap(bool block);

  VtermScreen screen_;
  std::string output_;
  std::string slave_name_;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace grimbo::testing
