// libssh, loaded by a process when it first speaks SSH instead of linked:
// with it come libcrypto and the Kerberos libraries, whose loading would
// cost every other grimbo process (a list, a sysop's command, a telnet or
// web call) several milliseconds at its start.
//
// libssh 0.10 marks its message API deprecated in favour of server
// callbacks, but it is still the one its forking-server examples use; the
// warning is switched off where the functions are named.
#pragma once

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <memory>

namespace grimbo {

/// Every libssh function the board calls.
// clang-format off
#define GRIMBO_LIBSSH_FUNCTIONS(X)                                                        \
  X(ssh_bind_accept_fd) X(ssh_bind_free) X(ssh_bind_new) X(ssh_bind_options_set)          \
  X(ssh_blocking_flush) X(ssh_channel_close) X(ssh_channel_free) X(ssh_channel_is_eof)    \
  X(ssh_channel_is_open) X(ssh_channel_read_timeout) X(ssh_channel_send_eof)              \
  X(ssh_channel_write) X(ssh_disconnect) X(ssh_free) X(ssh_get_error)                     \
  X(ssh_handle_key_exchange) X(ssh_key_cmp) X(ssh_key_free) X(ssh_key_type_from_name)     \
  X(ssh_message_auth_password) X(ssh_message_auth_pubkey)                                 \
  X(ssh_message_auth_publickey_state) X(ssh_message_auth_reply_pk_ok_simple)              \
  X(ssh_message_auth_reply_success) X(ssh_message_auth_set_methods)                       \
  X(ssh_message_auth_user) X(ssh_message_channel_request_open_reply_accept)               \
  X(ssh_message_channel_request_pty_height) X(ssh_message_channel_request_pty_term)       \
  X(ssh_message_channel_request_pty_width) X(ssh_message_channel_request_reply_success)   \
  X(ssh_message_free) X(ssh_message_get) X(ssh_message_reply_default)                     \
  X(ssh_message_subtype) X(ssh_message_type) X(ssh_new) X(ssh_options_set)                \
  X(ssh_pki_export_privkey_file) X(ssh_pki_generate) X(ssh_pki_import_pubkey_base64)      \
  X(ssh_send_issue_banner) X(ssh_session_set_disconnect_message) X(ssh_set_auth_methods)  \
  X(ssh_string_free) X(ssh_string_from_char)
// clang-format on

/// libssh's functions, found when it is loaded. The library stays mapped
/// once loaded: libcrypto leaves handlers that run at the process's exit.
class LibSsh {
 public:
  /// Loads libssh; throws std::runtime_error naming the library when it
  /// cannot, or when it lacks a function.
  LibSsh();

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define GRIMBO_LIBSSH_MEMBER(name) decltype(&::name) name = nullptr;
  GRIMBO_LIBSSH_FUNCTIONS(GRIMBO_LIBSSH_MEMBER)
#undef GRIMBO_LIBSSH_MEMBER
#pragma GCC diagnostic pop

 private:
  std::unique_ptr<void, int (*)(void*)> handle_;
};

}  // namespace grimbo
