// Text lines; a user's name is the rest of its line (names hold blanks, and
// the user base keeps line ends out of them).
#include "net/callers_file.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "node/node_call_lock.h"

namespace grimbo {
namespace {

std::string PathOf(const std::string& dir) {
  return (std::filesystem::path(dir) / kCallersFile).string();
}

/// Blanks in place of control bytes and blanks, so a field stays one word.
std::string Word(const std::string& text) {
  std::string word = text.empty() ? "-" : text;
  for (char& c : word)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) c = '_';
  return word;
}

}  // namespace

void WriteCallersFile(const std::string& dir, pid_t server,
                      const std::map<int, NodeCaller>& callers) {
  std::string text = "grimbo-serve " + std::to_string(server) + "\n";
  for (const auto& [node, caller] : callers) {
    std::string user = caller.user;
    for (char& c : user)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    text += std::to_string(node) + " " + Word(caller.protocol) + " " + Word(caller.address) + " " +
            std::to_string(caller.pid) + " " + user + "\n";
  }
  const std::string path = PathOf(dir);
  if (callers.empty()) {
    std::remove(path.c_str());
    return;
  }
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return;
  }
  std::rename(temp.c_str(), path.c_str());
}

std::map<int, NodeCaller> ReadCallersFile(const std::string& dir) {
  std::map<int, NodeCaller> callers;
  std::ifstream in(PathOf(dir));
  std::string line;
  if (!in || !std::getline(in, line) || !line.starts_with("grimbo-serve ")) return callers;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int node = 0;
    long pid = 0;
    NodeCaller caller;
    if (!(fields >> node >> caller.protocol >> caller.address >> pid) || pid <= 0) continue;
    std::getline(fields >> std::ws, caller.user);
    caller.pid = static_cast<pid_t>(pid);
    // A call that is gone, or a node another call has taken since.
    if ((kill(caller.pid, 0) != 0 && errno == ESRCH) || !NodeHoldsCall(dir, node)) continue;
    callers[node] = caller;
  }
  return callers;
}

}  // namespace grimbo
