// The one place the tests write out ssh's arguments.
#include "tests/support/ssh_client.h"

#include <vector>

namespace grimbo::testing {
namespace {

// Builds the ssh command lines of the tests and starts them in a pseudo-terminal. SshArgs puts
// down what the three calls share; each call adds the options that settle how it authenticates,
// then hands the list to PtySession::Client.
std::vector<std::string> SshArgs(int port, const std::string& user,
                                 const std::vector<std::string>& options,
                                 const std::string& log_level = "ERROR") {
  // ssh keeps the first value it gets for an option, so these win over the same option given in
  // options.
  std::vector<std::string> args = {"-F", "/dev/null",
                                   "-p", std::to_string(port),
                                   "-o", "StrictHostKeyChecking=no",
                                   "-o", "UserKnownHostsFile=/dev/null",
                                   "-o", "LogLevel=" + log_level};
  args.insert(args.end(), options.begin(), options.end());
  // The address comes last, since ssh takes words after the host as a remote command.
  args.insert(args.end(), {"-l", user, "127.0.0.1"});
  return args;
}

}  // namespace

std::unique_ptr<PtySession> SshByPassword(int port, const std::string& user,
                                          const std::string& password,
                                          const std::string& log_level) {
  // sshpass gets the whole ssh command as its own arguments, after the password.
  std::vector<std::string> args = {"-p", password, "ssh"};
  for (std::string& a :
       SshArgs(port, user, {"-o", "PubkeyAuthentication=no", "-o", "NumberOfPasswordPrompts=1"},
               log_level))
    args.push_back(std::move(a));
  return PtySession::Client("sshpass", args, {"TERM=xterm"});
}

std::unique_ptr<PtySession> SshByKey(int port, const std::string& user, const std::string& key) {
  // IdentitiesOnly keeps the keys of a running agent from being offered beside this one.
  return PtySession::Client(
      "ssh",
      SshArgs(port, user,
              {"-i", key, "-o", "IdentitiesOnly=yes", "-o", "PasswordAuthentication=no", "-o",
               "KbdInteractiveAuthentication=no"}),
      {"TERM=xterm"});
}

std::unique_ptr<PtySession> SshWithoutKey(int port, const std::string& user) {
  return PtySession::Client("ssh", SshArgs(port, user, {"-o", "PubkeyAuthentication=no"}),
                            {"TERM=xterm"});
}

}  // namespace grimbo::testing
