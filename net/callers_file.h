// CALLERS.ON: the calls grimbo serve has on its nodes, for grimbo who. The
// server rewrites it (a new file renamed over the old) whenever a call
// takes or frees a node. The first line holds the server's process id; each
// entry holds its call's, and an entry counts only while that call lives
// and holds its node's lock, so an entry left by a call that was killed, or
// by a server that was, is known for stale. A server keeps the live entries
// of another server's calls as they are (a server killed with SIGKILL
// leaves its calls to end by themselves) and, when it stops, removes only
// its own.
//
//   grimbo-serve 12345
//   1 telnet 192.0.2.7 12377 Esme Nightshade
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace grimbo {

inline constexpr const char* kCallersFile = "CALLERS.ON";

struct NodeCaller {
  std::string protocol;
  std::string address;
  std::string user;
  pid_t pid = 0;  ///< the call's process
};

/// Writes the file with callers; removes it when callers is empty.
void WriteCallersFile(const std::string& dir, pid_t server,
                      const std::map<int, NodeCaller>& callers);
/// The callers by node whose calls live and hold their nodes; empty without
/// a file.
std::map<int, NodeCaller> ReadCallersFile(const std::string& dir);

}  // namespace grimbo
