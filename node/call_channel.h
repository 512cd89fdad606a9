// CallChannel: the sysop's way into a live call (spy, say, kick), one per
// call: a Unix socket NODE.<node>.CTL beside the node's lock, mode 0600.
//
// The call serves it itself, between key polls, on its own wait: no thread
// and no signal touches the screen or the keys behind the module's back. A
// peer is checked with SO_PEERCRED: the board's owner (the owner of the
// system directory) and root only; anyone else is told so in one line and
// let go. A socket a killed call left behind is replaced by the next call
// on the node, which holds the node's lock.
//
// Every message is one SOCK_SEQPACKET record: one byte that says what it
// is, then its payload.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "host/screen_model.h"

namespace grimbo {

/// NODE.<node>.CTL in the system directory.
std::string CallChannelFile(int node);

/// What a message on the channel is.
enum class ChannelAsk : char {
  kScreen = 'S',  ///< the caller's screen, as they see it; answered with kScreen
  kSay = 'T',     ///< CP437 text for row 25
  kKick = 'X',    ///< ends the call; CP437 reason, empty for the usual one
  kKeys = 'K',    ///< bytes typed into the call as the caller's
  kUser = 'U',    ///< whose call it is; answered with kUser and the user's name (CP437)
  kDone = 'D',    ///< the answer to say, kick and keys
  kRefused = 'R'  ///< the answer to a peer that may not ask; text why
};

inline constexpr const char* kChannelRefusal = "only the board's owner may reach its calls";

/// No live call is on the node: no socket, or one a killed call left.
struct NoCallOnNode : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The screen as one message's payload: cursor column and row, then byte
/// and attribute of every cell, row by row.
std::string EncodeScreen(const ScreenModel& screen);
/// The screen back from EncodeScreen's payload; false when it is not one.
bool DecodeScreen(std::string_view payload, ScreenModel& screen);

class CallChannel {
 public:
  /// Answers one message (its kind and payload) with the reply to send.
  using Answer = std::function<std::string(ChannelAsk ask, std::string_view payload)>;

  /// Binds the channel of node in dir; throws std::runtime_error when the
  /// socket cannot be made.
  CallChannel(const std::string& dir, int node);
  /// Closes every connection and removes the socket, if it is still ours.
  ~CallChannel();
  CallChannel(const CallChannel&) = delete;
  CallChannel& operator=(const CallChannel&) = delete;

  /// Takes the connections and messages that came since the last look,
  /// without waiting, and sends each message's answer.
  void Serve(const Answer& answer);
  /// Readable while a connection or a message waits for Serve (an epoll
  /// descriptor over the socket and every connection), for the call's wait.
  int wake_fd() const { return wake_fd_.get(); }

 private:
  bool Allowed(int fd) const;

  std::string path_;
  UniqueFd listen_fd_;
  UniqueFd wake_fd_;
  ino_t inode_ = 0;  ///< the socket file's, to remove only our own
  uid_t owner_ = 0;
  std::vector<UniqueFd> peers_;
};

/// The sysop's end: a connection to the call on a node.
class CallChannelClient {
 public:
  /// Connects; NoCallOnNode when the node has no live call, and
  /// std::runtime_error with the one line to show when the channel refuses
  /// or cannot be reached.
  CallChannelClient(const std::string& dir, int node);
  /// The connection to the call on node; nullptr when no call is there.
  /// Throws as the constructor does otherwise: a call that cannot be
  /// reached is not taken for no call.
  static std::unique_ptr<CallChannelClient> IfOn(const std::string& dir, int node);
  CallChannelClient(const CallChannelClient&) = delete;
  CallChannelClient& operator=(const CallChannelClient&) = delete;

  /// Sends one message and waits for its answer (the kind byte first);
  /// std::runtime_error when the call does not answer in time, refuses or
  /// is gone.
  std::string Ask(ChannelAsk ask, std::string_view payload,
                  std::chrono::milliseconds timeout = std::chrono::seconds(3));
  /// The two halves of Ask; Send gives false when the call is gone.
  bool Send(ChannelAsk ask, std::string_view payload);
  std::string Reply(bool sent, std::chrono::milliseconds timeout);
  /// Waits for the call to close the channel (its end); false on time-out.
  bool WaitClosed(std::chrono::milliseconds timeout);

 private:
  UniqueFd fd_;
  int node_;
};

}  // namespace grimbo
