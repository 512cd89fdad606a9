// Text lines; a user's name is the rest of its line (names hold blanks, and
// the user base keeps line ends out of them).
#include "net/callers_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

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
    // Callers' addresses: for the board's user and group only, before a byte is written.
    chmod(temp.c_str(), S_IRUSR | S_IWUSR | S_IRGRP);
    out << text;
    if (!out.flush()) return;
  }
  std::rename(temp.c_str(), path.c_str());
}

std::map<int, NodeCaller> ReadCallersFile(const std::string& dir) {
  // Read whole and cut by hand: the page of who is on reads it at every
  // request, and a stream per line cost more than the rest of the page.
  std::map<int, NodeCaller> callers;
  std::string text;
  {
    std::ifstream in(PathOf(dir), std::ios::binary);
    if (!in) return callers;
    std::ostringstream whole;
    whole << in.rdbuf();
    text = std::move(whole).str();
  }
  std::string_view rest = text;
  auto next_line = [&rest] {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
  };
  auto next_word = [](std::string_view& line) {
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
  };
  if (!next_line().starts_with("grimbo-serve ")) return callers;
  while (!rest.empty()) {
    std::string_view line = next_line();
    int node = 0;
    long pid = 0;
    const std::string_view number = next_word(line);
    if (std::from_chars(number.data(), number.data() + number.size(), node).ec != std::errc())
      continue;
    NodeCaller caller;
    caller.protocol = next_word(line);
    caller.address = next_word(line);
    const std::string_view process = next_word(line);
    if (std::from_chars(process.data(), process.data() + process.size(), pid).ec != std::errc() ||
        pid <= 0 || caller.address.empty())
      continue;
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    caller.user = line;
    caller.pid = static_cast<pid_t>(pid);
    // A call that is gone, or a node another call has taken since.
    if ((kill(caller.pid, 0) != 0 && errno == ESRCH) || !NodeHoldsCall(dir, node)) continue;
    callers[node] = std::move(caller);
  }
  return callers;
}

}  // namespace grimbo
