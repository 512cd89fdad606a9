// CALLERS.ON: the calls grimbo serve has on its nodes, for grimbo who. The
// server rewrites it (a new file renamed over the old) whenever a call
// takes or frees a node, and removes it when it stops; the first line holds
// the server's process id, so a file left by a server that was killed is
// known for stale.
//
//   grimbo-serve 12345
//   1 telnet 192.0.2.7 Esme Nightshade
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
};

void WriteCallersFile(const std::string& dir, pid_t server,
                      const std::map<int, NodeCaller>& callers);
void RemoveCallersFile(const std::string& dir);
/// The callers by node while the server that wrote the file runs; empty
/// without a file or a live server.
std::map<int, NodeCaller> ReadCallersFile(const std::string& dir);

}  // namespace grimbo
