// The talk between grimbo serve and the process of one call, over a
// SOCK_SEQPACKET socket pair (one message a packet, so no framing):
//
//   call -> server   "logon NAME"   the caller is logged on; which node?
//   server -> call   "node N"       node N is the call's, with the descriptor
//                                   of its locked NODE.<N> (SCM_RIGHTS)
//   server -> call   "busy"         every node is busy
//   call -> server   "fail"         a failed logon from the caller's address
//   call -> server   "fail NAME"    a failed logon of a far board's caller
//                                   [TAG]Name (counted for that name only)
//   call -> server   "locked NAME"  is [TAG]Name locked out?
//   server -> call   "go" | "locked"  the address (or name) may go on, or is locked out
//   call -> server   "sign up"      may the caller's address sign up a user?
//   server -> call   "go" | "full"  yes, or it has had its sign-ups this hour
//   call -> server   "signed up"    it did
//   call -> server   "hash"         may this call hash a password now?
//   server -> call   "go"           yes (when its turn comes: a queue)
//   call -> server   "hashed"       done; the next in the queue may
//
// CallControl is the call's end of it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace grimbo {

/// The call process's end of its socket pair with the server.
inline constexpr int kCallControlFd = 4;
/// The call process's connection to its caller.
inline constexpr int kCallConnectionFd = 3;

class CallControl {
 public:
  static constexpr std::chrono::seconds kAnswerWait{10};
  /// The longest wait for a turn to hash; the logon's own limit ends a
  /// call sooner.
  static constexpr std::chrono::seconds kHashWait{120};

  explicit CallControl(int fd) : fd_(fd) {}

  /// The caller's node; 0 when every node is busy or the server is gone.
  /// lock_fd gets the node's locked NODE.<N>, or -1 when none came.
  int RequestNode(const std::string& user, int& lock_fd);
  /// Counts a failed logon against the caller's address, or against name
  /// (a far board's [TAG]Name) when one is given; true when it is now
  /// locked out.
  bool ReportFailure(std::string_view name = {});
  /// Takes one of the lock-out's guesses before a password is checked,
  /// against the address or name as ReportFailure counts; false when none is
  /// left (the caller is locked out).
  bool TakeGuess(std::string_view name = {});
  /// True when the far board's caller name is locked out.
  bool LockedOut(std::string_view name);

  /// True when the caller's address may sign up one more user now
  /// (SignUpsPerHour); a server that does not answer says no.
  bool MaySignUp() { return Ask("sign up") == "go"; }
  /// Counts a sign-up against the caller's address.
  void SignedUp() { Tell("signed up"); }

  /// Runs work (a password hashed or verified, 64 MiB of memory) in its
  /// turn: the server lets only a few calls hash at once and queues the
  /// rest, so a crowd at Password: waits a moment instead of taking the
  /// machine's memory. A server that does not answer lets it run.
  template <typename Work>
  auto InHashTurn(Work work) {
    Ask("hash", nullptr, kHashWait);
    struct Done {
      CallControl& control;
      ~Done() { control.Tell("hashed"); }
    } done{*this};
    return work();
  }

 private:
  /// Sends message and waits for the answer, at most wait; empty when none
  /// came. A descriptor that comes with the answer goes to passed, else -1.
  std::string Ask(std::string_view message, int* passed = nullptr,
                  std::chrono::milliseconds wait = kAnswerWait);
  /// Sends message; no answer comes.
  void Tell(std::string_view message);
  int fd_;
};

/// The server's side: text and, with it, a copy of fd (SCM_RIGHTS). False
/// when it could not be sent.
bool SendWithDescriptor(int socket, std::string_view text, int fd);

}  // namespace grimbo
