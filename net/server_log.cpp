// One line to the file, the same line (control bytes made '?') to stderr.
#include "net/server_log.h"

#include <unistd.h>

#include <ctime>

namespace grimbo {

void ServerLog::Write(std::string_view text) const {
  log_.Write(text);
  const std::string line = log_.Line(text, std::time(nullptr));
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace grimbo
