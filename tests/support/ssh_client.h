// OpenSSH's ssh calling the board on 127.0.0.1, in a pseudo-terminal with
// TERM=xterm, as a caller runs it. It reads no configuration file, takes any
// host key and keeps none, and says only messages of log_level and above
// (OpenSSH shows a server's auth banner only from INFO).
#pragma once

#include <memory>
#include <string>

#include "tests/support/pty_session.h"

namespace grimbo::testing {

/// The password given by sshpass at ssh's one prompt; no key offered.
std::unique_ptr<PtySession> SshByPassword(int port, const std::string& user,
                                          const std::string& password,
                                          const std::string& log_level = "ERROR");
/// The private key file the only one offered; no password asked.
std::unique_ptr<PtySession> SshByKey(int port, const std::string& user, const std::string& key);
/// Neither a key nor a password: a newcomer's call.
std::unique_ptr<PtySession> SshWithoutKey(int port, const std::string& user);

}  // namespace grimbo::testing
