// The logon of a network call: the greeting with the board's name, Name: and
// Password: (each typed key shown as '*'), and the sign-up of a name the
// board does not know: a Y/N question, the password twice (at least
// kMinPasswordLength characters), an alias if the caller wants one.
//
// The board echoes what the caller types (telnet WILL ECHO, an SSH pty, an
// RLogin or web line), so the dialog writes every echo itself. A prompt
// answered by nothing for kPromptWait ends the call. Three wrong passwords
// end it; every failed logon is logged with the caller's address and told
// to the server, which may lock the address out. A password is never
// logged, stored or shown: only its hash is kept.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_settings.h"
#include "board/user_base.h"
#include "host/utf8_cp437.h"
#include "line/terminal.h"
#include "net/call_control.h"
#include "node/renderer.h"

namespace grimbo {

/// What a caller types at the logon: lines and single keys. Bytes typed
/// ahead stay for the next question; CR LF and CR NUL are one Enter. A line
/// that is no secret comes as CP437 (a UTF-8 terminal's characters turned
/// into it) and is echoed in the caller's charset; a password keeps the
/// bytes typed.
class CallerInput {
 public:
  /// charset is asked at each key: a telnet caller may name its terminal
  /// while the logon goes on.
  explicit CallerInput(
      Terminal& line, std::function<Charset()> charset = [] { return Charset::kCp437; })
      : line_(line), charset_(std::move(charset)) {}

  Charset charset() const { return charset_(); }

  /// One line with the board's echo (stars when secret), at most max
  /// characters; nullopt when the line is gone or nothing came for wait.
  /// Control keys and escape sequences are dropped; Backspace and DEL erase.
  std::optional<std::string> Line(bool secret, std::size_t max, std::chrono::milliseconds wait);
  /// One key that is no part of an escape sequence; '\r' for Enter.
  std::optional<char> Key(std::chrono::milliseconds wait);

 private:
  /// The next byte the caller typed, without escape sequences and the rest
  /// of an Enter; nullopt when the line is gone or nothing came for wait.
  std::optional<char> Next(std::chrono::milliseconds wait);

  Terminal& line_;
  std::function<Charset()> charset_;
  Utf8Keys utf8_;
  std::string pending_;
  std::size_t at_ = 0;
  bool after_cr_ = false;
};

struct LogonContext {
  Terminal& line;
  CallerInput& input;
  UserBase& users;
  const BoardSettings& settings;
  CallControl& control;
  std::function<void(std::string_view)> log;  ///< one line of the server's log
  std::string from;                           ///< "telnet from 192.0.2.7", for the log
};

inline constexpr std::chrono::seconds kPromptWait{60};
inline constexpr int kPasswordTries = 3;

/// Greets the caller and logs them on (or signs them up); the user's name,
/// or nullopt when the call is to end (the caller was told why).
std::optional<std::string> LogOnCaller(LogonContext& context);
/// Sign-up only, as for SSH's user "new": asks a name the board does not
/// know yet, then signs up as LogOnCaller does.
std::optional<std::string> SignUpCaller(LogonContext& context);

/// True for a name a network caller may take: 1 to 25 CP437 characters,
/// printable ASCII or CP437's letters (u with diaeresis, e acute, ...), not
/// only blanks, not "new"; no control byte.
bool IsNetworkName(std::string_view name);

/// True for a name that begins with a far board's tag ("[BBS]Carol"): such
/// names belong to the callers that board sends over RLogin, so nobody may
/// sign up with one here.
bool HasBoardTag(std::string_view name);

/// text without blanks before and after.
std::string TrimmedName(std::string_view text);

/// text with every byte outside printable ASCII as '?', for the greeting.
std::string AsciiText(std::string_view text);

}  // namespace grimbo
