// The dialog reads top to bottom as the caller meets it: greeting, name,
// password or sign-up.
#include "net/logon_dialog.h"

#include <algorithm>
#include <chrono>

#include "board/new_user.h"
#include "board/password_hash.h"
#include "host/ascii_case.h"
#include "net/refusals.h"

namespace grimbo {
namespace {

using Clock = std::chrono::steady_clock;

// Used at two levels: LogOnCaller and SignUpCaller go round this often, and AskName prompts this
// often in each round, so a call sees at most 25 name prompts.
constexpr int kNameTries = 5;

void Say(Terminal& line, std::string_view text) { line.Write(text); }

/// A CP437 name as the caller's terminal draws it.
std::string Shown(const LogonContext& c, std::string_view cp437) {
  return Glyphs(cp437, c.input.charset());
}

/// A single key of a Y/N question; Enter is the default (yes).
std::optional<bool> AskYesNo(LogonContext& c) {
  // Other keys are passed over without an echo, and each one starts a fresh wait.
  for (;;) {
    const std::optional<char> key = c.input.Key(kPromptWait);
    if (!key) return std::nullopt;
    if (*key == '\r' || *key == 'y' || *key == 'Y') {
      Say(c.line, "Yes\r\n");
      return true;
    }
    if (*key == 'n' || *key == 'N') {
      Say(c.line, "No\r\n");
      return false;
    }
  }
}

std::optional<std::string> ReadLine(LogonContext& c, bool secret, std::size_t max) {
  return c.input.Line(secret, max, kPromptWait);
}

/// The new user's password, typed twice; nullopt when the call is to end,
/// "" when the caller pressed Enter alone to go back to Name:.
std::optional<std::string> ChoosePassword(LogonContext& c) {
  Say(c.line, "\r\nChoose a password of at least " + std::to_string(kMinPasswordLength) +
                  " characters (Enter alone goes back).\r\n");
  for (int tries = 0; tries < kPasswordTries; ++tries) {
    Say(c.line, "Password: ");
    const std::optional<std::string> first = ReadLine(c, true, kMaxPasswordLength);
    // Passes on both early ends as they are: nullopt ends the call, "" goes back to the name.
    if (!first || first->empty()) return first;
    // A short password uses up a try, as two that differ do; either way the caller starts again
    // from the first entry.
    if (first->size() < kMinPasswordLength) {
      Say(c.line, "\r\nThat is too short.\r\n");
      continue;
    }
    Say(c.line, "\r\nAgain: ");
    const std::optional<std::string> second = ReadLine(c, true, kMaxPasswordLength);
    if (!second) return std::nullopt;
    if (*first == *second) return first;
    Say(c.line, "\r\nThe two passwords differ.\r\n");
  }
  Say(c.line, "\r\nGoodbye.\r\n");
  return std::nullopt;
}

/// Registers name; nullopt when the call is to end, "" when the name was
/// taken meanwhile.
std::optional<std::string> SignUp(LogonContext& c, const std::string& name) {
  const std::optional<std::string> password = ChoosePassword(c);
  if (!password || password->empty()) return password;
  Say(c.line, "\r\nAn alias other callers may know you by (Enter for none): ");
  std::optional<std::string> alias = ReadLine(c, false, 25);
  if (!alias) return std::nullopt;
  *alias = TrimmedName(*alias);
  // An alias that cannot be a name is dropped without a word, and the sign-up goes on without one.
  if (!alias->empty() && !IsNetworkName(*alias)) alias = "";
  const StoredUser user = NewUser(c.users, c.settings, name, *alias);
  Say(c.line, "\r\nOne moment...");
  try {
    // The name is not yet claimed while the hash is made, so another caller may take it after
    // WhyNotNew found it free. AddWithPassword settles that, and the "" returned sends the caller
    // back to choose another name.
    const std::string hash = c.control.InHashTurn([&] { return HashPassword(*password); });
    if (!c.users.AddWithPassword(user, hash)) {
      Say(c.line, "\r\nSomebody has just taken that name.\r\n");
      return std::string();
    }
  } catch (const NameTakenError&) {
    Say(c.line, "\r\nThat name or alias is another user's already.\r\n");
    return std::string();
  }
  // Told only once the user is stored, so a sign-up that lost its name is not reported.
  c.control.SignedUp();
  c.log("Host : " + name + " signed up (" + c.from + ")");
  Say(c.line, "\r\nWelcome, " + Shown(c, name) + "!\r\n");
  return name;
}

/// Why name cannot be a new user's, before any password is asked; empty
/// when it can.
std::string WhyNotNew(LogonContext& c, const std::string& name) {
  // Asked early only to spare the caller the password questions; SignUp still has to cope with a
  // name taken later.
  if (HasBoardTag(name))
    return "\r\nA name that begins with [TAG] is for other boards' callers.\r\n";
  if (c.users.Find(name) || c.users.FindByAlias(name)) return "\r\nThat name is taken.\r\n";
  return {};
}

/// True when the caller's address may sign up another user; told why not.
bool MaySignUp(LogonContext& c) {
  if (c.control.MaySignUp()) return true;
  Say(c.line, "\r\nNo more new users from your address for now. Please call again later.\r\n");
  return false;
}

/// Asks for a name; nullopt when the call is to end.
std::optional<std::string> AskName(LogonContext& c) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    Say(c.line, "\r\nName: ");
    const std::optional<std::string> typed = ReadLine(c, false, 25);
    if (!typed) return std::nullopt;
    const std::string name = TrimmedName(*typed);
    // Blank and unusable names use up a try too, so a caller who just presses Enter is let go
    // after five prompts.
    if (name.empty()) continue;
    if (IsNetworkName(name)) return name;
    Say(c.line, "\r\nA name has up to 25 letters, digits and signs.\r\n");
  }
  return std::nullopt;
}

/// A failed logon, logged and told to the server; true when the address is
/// locked out by it (the caller was told).
bool LockedOutAfter(LogonContext& c, const std::string& what) {
  c.log("Host : " + what + " (" + c.from + ")");
  // The failure is logged whether or not it locks the address out. False means the caller may try
  // again.
  if (!c.control.ReportFailure()) return false;
  Say(c.line, RefusalLine(kLockedOutText));
  return true;
}

std::optional<std::string> CheckPassword(LogonContext& c, const std::string& name,
                                         const std::string& hash) {
  for (int tries = 0; tries < kPasswordTries; ++tries) {
    Say(c.line, "Password: ");
    const std::optional<std::string> password = ReadLine(c, true, kMaxPasswordLength);
    if (!password) return std::nullopt;
    // Asked before the password is checked, so an address locked out meanwhile is refused even
    // with the right password and no hash is worked out for it. An empty line counts as a guess
    // like any other.
    if (!c.control.TakeGuess()) {
      Say(c.line, RefusalLine(kLockedOutText));
      return std::nullopt;
    }
    if (c.control.InHashTurn([&] { return VerifyPassword(hash, *password); })) {
      Say(c.line, "\r\n");
      return name;
    }
    Say(c.line, "\r\nWrong password.\r\n");
    if (LockedOutAfter(c, "a wrong password for " + name)) return std::nullopt;
  }
  // Reached when the tries run out before the server locks the address out; the call ends either
  // way.
  Say(c.line, "Goodbye.\r\n");
  return std::nullopt;
}

}  // namespace

std::string TrimmedName(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // For "  Ann " first is 2 and the last sign is at 4, so 4 - 2 + 1 = 3 characters are kept.
  // Blanks inside a name stay.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool HasBoardTag(std::string_view name) {
  // The closing bracket may stand anywhere after the first: "[AB] Ann" has a tag, "[Ann" has none.
  return name.starts_with('[') && name.find(']') != std::string_view::npos;
}

bool IsCp437Letter(std::uint8_t byte) {
  // Accented Latin letters and the ordinals, then the Greek letters and the
  // micro sign; the box drawings and signs between them are no letters.
  return (byte >= 0x80 && byte <= 0xA7) || (byte >= 0xE0 && byte <= 0xEB) || byte == 0xED ||
         byte == 0xEE;
}

bool IsNetworkName(std::string_view name) {
  // Counted in CP437 bytes, where each character is one byte.
  if (name.empty() || name.size() > 25) return false;
  if (name.find_first_not_of(' ') == std::string_view::npos) return false;
  for (char c : name) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative and
    // the letter ranges would never match.
    const auto b = static_cast<std::uint8_t>(c);
    if ((b < 0x20 || b > 0x7E) && !IsCp437Letter(b)) return false;
  }
  return !EqualIgnoringCase(name, "new");
}

std::string AsciiText(std::string_view text) {
  std::string out;
  // Control bytes and bytes above 0x7E each become one '?', whether char is signed or not, so the
  // text keeps its length and can send no escape sequence.
  for (char c : text) out += (c >= 0x20 && c <= 0x7E) ? c : '?';
  return out;
}

std::optional<char> CallerInput::Next(std::chrono::milliseconds wait) {
  // Swallows cursor and function keys. ESC [ A goes kEscape, kSequence, and back to kText at 'A',
  // the first byte from 0x40 to 0x7E, with nothing returned. The state can be local because Next
  // returns a key only in kText.
  enum { kText, kEscape, kSequence } state = kText;
  // Fixed once, so bytes that make no key cannot stretch the wait.
  const auto end = Clock::now() + wait;
  for (;;) {
    while (at_ < pending_.size()) {
      const char ch = pending_[at_++];
      const auto b = static_cast<unsigned char>(ch);
      // Kept in a member because the CR is returned at once and its partner may come in a later
      // call.
      const bool was_cr = after_cr_;
      after_cr_ = ch == '\r';
      if (state == kEscape) {
        state = (ch == '[' || ch == 'O') ? kSequence : kText;
        continue;
      }
      if (state == kSequence) {
        if (b >= 0x40 && b <= 0x7E) state = kText;
        continue;
      }
      if (ch == 0x1B) {
        state = kEscape;
        continue;
      }
      // CR LF and CR NUL are one Enter: the CR was returned, its partner is dropped here. An LF
      // without a CR before it counts as Enter below.
      if (was_cr && (ch == '\n' || ch == '\0')) continue;
      return ch == '\n' ? '\r' : ch;
    }
    // Reached only when every byte is used up. Bytes typed ahead stay in pending_ from one call to
    // the next, so they answer the following prompts.
    pending_.clear();
    at_ = 0;
    if (Clock::now() >= end) {
      line_.Write("\r\nNothing typed for a while; goodbye.\r\n");
      return std::nullopt;
    }
    // One wait until a key, a signal or the prompt's time-out: no wake-up between.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    // The clock may pass end after the test above, leaving nothing or less to wait; the wait is
    // then one millisecond and the next round says goodbye.
    if (!line_.Read(pending_, std::max(left, std::chrono::milliseconds(1)))) return std::nullopt;
  }
}

std::optional<char> CallerInput::Key(std::chrono::milliseconds wait) { return Next(wait); }

std::optional<std::string> CallerInput::Line(bool secret, std::size_t max,
                                             std::chrono::milliseconds wait) {
  std::string typed;
  for (;;) {
    // Each key gets the full wait, so the time-out measures silence, not the time a line takes.
    const std::optional<char> key = Next(wait);
    if (!key) return std::nullopt;
    char ch = *key;
    const Charset charset = charset_();
    // A name is gathered into CP437, one byte a character, however many bytes the terminal sends
    // for it. A password skips this and keeps the bytes as they came.
    if (!secret && charset == Charset::kUtf8) {
      std::string cp437;
      utf8_.Feed(static_cast<std::uint8_t>(ch), cp437);
      if (cp437.empty()) continue;  // more of a character to come, or none CP437 has
      ch = cp437.front();
    }
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\r') return typed;
    // Ctrl-C and Ctrl-D: the caller wants out, at any prompt.
    if (ch == 0x03 || ch == 0x04) {
      line_.Write("\r\nGoodbye.\r\n");
      return std::nullopt;
    }
    if (ch == 0x08 || ch == 0x7F) {
      // The test keeps the cursor from backing over the prompt. Each byte in typed drew one cell,
      // a star or a glyph, so one cell is wiped for each byte removed.
      if (!typed.empty()) {
        typed.pop_back();
        line_.Write("\b \b");
      }
    } else if (b >= 0x20 && typed.size() < max) {
      // Keys past max are neither kept nor echoed, so the screen shows just what will be returned.
      typed += ch;
      std::string echo;
      if (secret)
        echo = "*";
      else
        AppendGlyph(echo, b, charset);
      line_.Write(echo);
    }
  }
}

std::optional<std::string> LogOnCaller(LogonContext& c) {
  Say(c.line, "\r\n" + AsciiText(c.settings.board_name) + "\r\n");
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::optional<std::string> name = AskName(c);
    if (!name) return std::nullopt;
    if (const std::optional<StoredUser> known = c.users.Find(*name)) {
      // From here on the stored name is used, not the typed one; it is also what CheckPassword
      // returns to the caller of this function.
      const std::string hash = c.users.PasswordHash(known->record.name);
      // Ends the call before a password is asked for, so CheckPassword never gets an empty hash.
      if (hash.empty()) {
        Say(c.line,
            "\r\nYou have no password for calls over the network yet; ask the sysop "
            "for one.\r\n");
        LockedOutAfter(c, known->record.name + " has no network password");  // the call ends anyway
        return std::nullopt;
      }
      Say(c.line, "\r\n");
      // A known name leaves the loop for good: failed passwords end the call and do not lead back
      // to the name prompt.
      return CheckPassword(c, known->record.name, hash);
    }
    if (!SignUpOpen(c.settings)) {
      Say(c.line, "\r\nNobody here is called " + Shown(c, *name) +
                      ", and sign-up is closed on this board.\r\n");
      // The name may just be mistyped, so a closed sign-up costs a round, not the call.
      continue;
    }
    if (const std::string why = WhyNotNew(c, *name); !why.empty()) {
      Say(c.line, why);
      continue;
    }
    Say(c.line, "\r\nNobody here is called " + Shown(c, *name) + ". Sign up as a new user? [Y/n] ");
    const std::optional<bool> yes = AskYesNo(c);
    if (!yes) return std::nullopt;
    if (!*yes) continue;
    // Ends the call where a taken name only costs a round: the limit is on the address, and
    // another name would not change it.
    if (!MaySignUp(c)) return std::nullopt;
    std::optional<std::string> signed_up = SignUp(c, *name);
    // A name or nullopt is final; only "", a sign-up the caller left or a name lost to another,
    // goes round again.
    if (!signed_up || !signed_up->empty()) return signed_up;
  }
  return std::nullopt;
}

std::optional<std::string> SignUpCaller(LogonContext& c) {
  if (!SignUpOpen(c.settings)) {
    Say(c.line,
        "\r\n" + AsciiText(c.settings.board_name) + ": sign-up is closed on this board.\r\n");
    return std::nullopt;
  }
  Say(c.line, "\r\n" + AsciiText(c.settings.board_name) + ": sign up as a new user.\r\n");
  // Asked once before any name, since this way in leads only to a sign-up. LogOnCaller asks later,
  // after the caller has said yes.
  if (!MaySignUp(c)) return std::nullopt;
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::optional<std::string> name = AskName(c);
    if (!name) return std::nullopt;
    // A registered name is turned away here as taken; no password is asked for it on this path.
    if (const std::string why = WhyNotNew(c, *name); !why.empty()) {
      Say(c.line, why);
      continue;
    }
    std::optional<std::string> signed_up = SignUp(c, *name);
    if (!signed_up || !signed_up->empty()) return signed_up;
  }
  return std::nullopt;
}

}  // namespace grimbo
