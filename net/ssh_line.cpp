// libssh's message API: one loop for authentication, one for the channel
// and its pty and shell requests; then channel reads with a time-out.
#include "net/ssh_line.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "board/password_hash.h"
#include "host/utf8_cp437.h"
#include "net/lib_ssh.h"
#include "net/public_key.h"
#include "net/refusals.h"

namespace grimbo {
namespace {

// Turns an accepted socket into a terminal line over SSH, or turns the caller away with a reason.
// Accept and Refuse both start from Exchange, which ties the descriptor to a fresh session and
// finishes the key exchange. Accept then answers libssh's messages until the caller is
// authenticated and has asked for a shell, filling logon on the way. It hands out a line only once
// the channel exists, and Read and Write depend on that. A reason in gone_ ends Read for good, and
// when setup fails the unique_ptr's destructor closes whatever had been made.
constexpr const char* kSignUpUser = "new";
/// The longest one read waits in libssh.
constexpr std::chrono::milliseconds kLongestRead{500};

// The user may be null, when libssh has no name for the request; that counts as no sign-up. The
// comparison is exact, so "New" is an ordinary name.
bool IsSignUp(const char* user) { return user && std::strcmp(user, kSignUpUser) == 0; }

constexpr const char* kNoNetworkPassword =
    "You have no password for calls over the network yet; ask the sysop for one.\r\n";

// The ssh_string belongs to this function and is freed after the send. When it cannot be made the
// banner is skipped and the logon goes on without it.
void SendBanner(const LibSsh& lib, ssh_session session, const char* text) {
  ssh_string banner = lib.ssh_string_from_char(text);
  if (!banner) return;
  lib.ssh_send_issue_banner(session, banner);
  lib.ssh_string_free(banner);
}

}  // namespace

// Goes from the inside out: the channel belongs to the session, so it is closed and freed before
// the session is. Each pointer is tested because Exchange and Accept drop lines that are only
// partly set up.
SshLine::~SshLine() {
  if (channel_) {
    lib_.ssh_channel_send_eof(channel_);
    lib_.ssh_channel_close(channel_);
    lib_.ssh_channel_free(channel_);
  }
  if (session_) {
    lib_.ssh_disconnect(session_);
    lib_.ssh_free(session_);
  }
  if (bind_) lib_.ssh_bind_free(bind_);
}

std::unique_ptr<SshLine> SshLine::Exchange(int fd, const std::string& host_key,
                                           std::chrono::milliseconds stall,
                                           const std::function<void(std::string_view)>& log,
                                           const std::string& from) {
  // The constructor is private, so make_unique cannot reach it. From here on the unique_ptr owns
  // the bind and the session, and each early return frees them.
  std::unique_ptr<SshLine> line(new SshLine(fd, stall));
  const LibSsh& lib = line->lib_;
  line->bind_ = lib.ssh_bind_new();
  line->session_ = lib.ssh_new();
  if (!line->bind_ || !line->session_) return nullptr;
  if (lib.ssh_bind_options_set(line->bind_, SSH_BIND_OPTIONS_HOSTKEY, host_key.c_str()) != SSH_OK) {
    log("Host : an SSH call failed (" + from + "): the host key " + host_key +
        " cannot be used: " + lib.ssh_get_error(line->bind_));
    return nullptr;
  }
  if (lib.ssh_bind_accept_fd(line->bind_, line->session_, fd) != SSH_OK) {
    log("Host : an SSH call failed (" + from + "): " + lib.ssh_get_error(line->bind_));
    return nullptr;
  }
  // Writes to a caller who stopped reading give up after the stall time.
  long timeout = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(stall).count());
  // Set before the key exchange, so the limit covers that too. libssh takes a long of whole
  // seconds here and the cast cuts the rest off: a stall of 2500 ms becomes 2.
  if (lib.ssh_options_set(line->session_, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK) {
    log("Host : an SSH call failed (" + from + "): " + lib.ssh_get_error(line->session_));
    return nullptr;
  }
  if (lib.ssh_handle_key_exchange(line->session_) != SSH_OK) {
    log("Host : an SSH key exchange failed (" + from + "): " + lib.ssh_get_error(line->session_));
    return nullptr;
  }
  return line;
}

void SshLine::Refuse(int fd, const std::string& host_key, std::chrono::milliseconds stall,
                     const std::function<void(std::string_view)>& log, const std::string& from,
                     const std::string& why) {
  // A reset before the banner says nothing: the caller reads why in the auth
  // banner at its first request, and again as the disconnect message.
  const std::unique_ptr<SshLine> line = Exchange(fd, host_key, stall, log, from);
  if (!line) return;
  const LibSsh& lib = line->lib_;
  // The service request first (answered), then the first auth request.
  for (int i = 0; i < 2; ++i) {
    ssh_message message = lib.ssh_message_get(line->session_);
    if (!message) break;
    const bool auth = lib.ssh_message_type(message) == SSH_REQUEST_AUTH;
    // The banner has to go out before the default reply below, which refuses the request; after
    // that a client may give up or prompt again.
    if (auth) SendBanner(lib, line->session_, (why + "\r\n").c_str());
    lib.ssh_message_reply_default(message);
    lib.ssh_message_free(message);
    if (auth) break;
  }
  // Only stored here: the message is sent by ssh_disconnect, when line's destructor runs at the
  // end of this function. The flush gives the banner and the reply up to 500 ms to leave first.
  lib.ssh_session_set_disconnect_message(line->session_, why.c_str());
  lib.ssh_blocking_flush(line->session_, static_cast<int>(kLongestRead.count()));
}

std::unique_ptr<SshLine> SshLine::Accept(int fd, const std::string& host_key,
                                         std::chrono::milliseconds stall, UserBase& users,
                                         CallControl& control,
                                         const std::function<void(std::string_view)>& log,
                                         const std::string& from, SshLogon& logon) {
  std::unique_ptr<SshLine> line = Exchange(fd, host_key, stall, log, from);
  if (!line) return nullptr;
  const LibSsh& lib = line->lib_;
  lib.ssh_set_auth_methods(line->session_, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY);

  bool authenticated = false;
  int failures = 0;
  // One message a pass. Each is answered and freed before the next is fetched, and a null message
  // means the session is over.
  while (!authenticated) {
    ssh_message message = lib.ssh_message_get(line->session_);
    if (!message) return nullptr;
    bool failed = false;
    if (lib.ssh_message_type(message) == SSH_REQUEST_AUTH) {
      const char* user = lib.ssh_message_auth_user(message);
      // SSH names users in UTF-8; the board keeps them in CP437.
      const std::string name = user ? Utf8ToCp437(user).value_or(user) : "";
      switch (lib.ssh_message_subtype(message)) {
        // Clients open with the "none" method to learn what is on offer. The sign-up user is let
        // in right there; others fall through to the refusal below, which lists the methods.
        case SSH_AUTH_METHOD_NONE: authenticated = IsSignUp(user); break;
        case SSH_AUTH_METHOD_PASSWORD: {
          // A client may send a password for the sign-up name anyway. It is neither checked nor
          // taken as a guess.
          if (IsSignUp(user)) {
            authenticated = true;
            break;
          }
          // Asked before the password is looked at, so a locked-out caller learns nothing about
          // it. The message is freed by hand because this return skips the common end of the loop.
          if (!control.TakeGuess()) {
            lib.ssh_session_set_disconnect_message(line->session_,
                                                   std::string(kLockedOutText).c_str());
            lib.ssh_message_free(message);
            return nullptr;
          }
          const char* password = lib.ssh_message_auth_password(message);
          const std::string typed = password ? password : "";
          const std::optional<StoredUser> known = users.Find(name);
          const std::string hash = known ? users.PasswordHash(known->record.name) : "";
          // Runs for an unknown name too, with an empty hash, so that case does not skip the
          // check. The next lines read known without testing it, so the check must fail whenever
          // the name is unknown.
          const bool right = control.InHashTurn([&] { return VerifyPasswordEvenly(hash, typed); });
          if (right) {
            // The name as the user base stores it, not as the caller typed it.
            logon.user = known->record.name;
            authenticated = true;
          }
          failed = !authenticated;
          // As a telnet caller reads it; OpenSSH shows the auth banner before its next prompt.
          if (known && hash.empty()) SendBanner(lib, line->session_, kNoNetworkPassword);
          if (failed)
            log("Host : " +
                std::string(!known         ? "a logon as an unknown name"
                            : hash.empty() ? "a logon without a network password"
                                           : "a wrong password") +
                " for " + name + " (" + from + ")");
          break;
        }
        case SSH_AUTH_METHOD_PUBLICKEY: {
          const std::optional<StoredUser> known = users.Find(name);
          if (known && KeyIsListed(lib, users.SshKeys(known->record.name),
                                   lib.ssh_message_auth_pubkey(message))) {
            // A key logon comes in two steps. First the client offers the key without a signature:
            // a listed key gets "ok, sign with it", and since that is already the reply, the
            // message is freed here and the common reply skipped. The second request carries the
            // signature, and only a valid one logs the user in.
            if (lib.ssh_message_auth_publickey_state(message) == SSH_PUBLICKEY_STATE_NONE) {
              lib.ssh_message_auth_reply_pk_ok_simple(message);
              lib.ssh_message_free(message);
              continue;
            }
            if (lib.ssh_message_auth_publickey_state(message) == SSH_PUBLICKEY_STATE_VALID) {
              logon.user = known->record.name;
              authenticated = true;
            }
          }
          break;
        }
        default: break;
      }
    }
    if (authenticated) {
      // The 0 says that this is not a partial success: no further method is needed.
      lib.ssh_message_auth_reply_success(message, 0);
    } else {
      lib.ssh_message_auth_set_methods(message,
                                       SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY);
      lib.ssh_message_reply_default(message);
    }
    lib.ssh_message_free(message);
    // Checked after the refusal has been sent. Only passwords set failed, so keys that are not
    // listed do not count. ReportFailure can end the call at once; otherwise failures grows, and
    // with a limit of 3 the third wrong password returns.
    if (failed && (control.ReportFailure() || ++failures >= kPasswordTries)) return nullptr;
  }

  // The session channel, its pty and its shell.
  bool shell = false;
  while (!shell) {
    ssh_message message = lib.ssh_message_get(line->session_);
    if (!message) return nullptr;
    const int type = lib.ssh_message_type(message);
    const int subtype = lib.ssh_message_subtype(message);
    // One channel to a call: a second open request falls to the default reply and is refused.
    if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && !line->channel_) {
      line->channel_ = lib.ssh_message_channel_request_open_reply_accept(message);
    } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_PTY) {
      const char* term = lib.ssh_message_channel_request_pty_term(message);
      // The name comes from the caller, so no more than 40 characters of it are kept.
      logon.terminal_type = term ? std::string(term).substr(0, 40) : "";
      logon.columns = lib.ssh_message_channel_request_pty_width(message);
      logon.rows = lib.ssh_message_channel_request_pty_height(message);
      lib.ssh_message_channel_request_reply_success(message);
    } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SHELL) {
      lib.ssh_message_channel_request_reply_success(message);
      shell = true;
    } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_ENV) {
      lib.ssh_message_channel_request_reply_success(message);  // taken, and ignored
    } else {
      lib.ssh_message_reply_default(message);
    }
    lib.ssh_message_free(message);
  }
  // A shell request ends the loop even if no channel was accepted, and the line is useless without
  // one.
  if (!line->channel_) return nullptr;
  return line;
}

// The channel's own end comes first; otherwise the reason is the one waits_ reports.
std::string SshLine::Gone() const { return gone_.empty() ? waits_.Gone() : gone_; }

// Leaves restore_ empty, so a second call gets nothing and the bytes are not written twice.
std::string SshLine::TakeRestoreBytes() { return std::exchange(restore_, {}); }

// Appends to bytes and never clears them. True with nothing added means only that the time ran
// out: a wait of 2000 ms comes back after at most about 500, and the caller asks again.
bool SshLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!Gone().empty()) return false;
  char buffer[4096];
  // libssh may wait its time out through a signal, so a wait is cut to
  // kLongestRead and the caller's loop looks at the signals between.
  const int n = lib_.ssh_channel_read_timeout(
      channel_, buffer, sizeof buffer, 0, static_cast<int>(std::min(wait, kLongestRead).count()));
  if (n > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // A count of 0 can be a time-out or the end of the channel, so the channel's state has to tell
  // them apart.
  if (n == SSH_ERROR || lib_.ssh_channel_is_eof(channel_) || !lib_.ssh_channel_is_open(channel_)) {
    if (gone_.empty()) gone_ = "the caller hung up";
    return false;
  }
  return Gone().empty();
}

void SshLine::Write(std::string_view bytes) {
  // The last words of a call the board's going down ends still go out.
  if (!Gone().empty() && PendingLineSignal() == 0) return;
  while (!bytes.empty()) {
    // libssh may take only part of the bytes: if 10 of 25 go out, the next pass sends the other
    // 15.
    const int n =
        lib_.ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (n <= 0) {
      if (gone_.empty()) gone_ = "the caller hung up";
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace grimbo
