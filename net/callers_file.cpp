// Text lines; a user's name is the rest of its line (names hold blanks, and
// the user base keeps line ends out of them).
#include "net/callers_file.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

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
            user + "\n";
  }
  const std::string path = PathOf(dir);
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return;
  }
  std::rename(temp.c_str(), path.c_str());
}

void RemoveCallersFile(const std::string& dir) { std::remove(PathOf(dir).c_str()); }

std::map<int, NodeCaller> ReadCallersFile(const std::string& dir) {
  std::map<int, NodeCaller> callers;
  std::ifstream in(PathOf(dir));
  std::string line;
  if (!in || !std::getline(in, line) || !line.starts_with("grimbo-serve ")) return callers;
  const long pid = std::strtol(line.c_str() + 13, nullptr, 10);
  if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) return callers;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int node = 0;
    NodeCaller caller;
    if (!(fields >> node >> caller.protocol >> caller.address)) continue;
    std::getline(fields >> std::ws, caller.user);
    callers[node] = caller;
  }
  return callers;
}

}  // namespace grimbo
