// ActivityPublisher: tells the board's other nodes what the caller does,
// in this node's slot of ZEPHOL.ON and in USERDOES.<node> (their layout and
// reader are in common/activity_files.h).
#pragma once

#include <string>
#include <string_view>

#include "host/host_services.h"

namespace grimbo {

class ActivityPublisher {
 public:
  explicit ActivityPublisher(HostServices& host) : host_(host) {}

  /// Writes text (at most 30 characters) into this node's slot; true when written.
  bool SetNodeSlot(std::string_view text);
  /// Formats as printf does and writes the 22-byte record; 0 or -1.
  int WriteUserDoes(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Deletes the remembered USERDOES file; 0 when none is remembered.
  int RemoveUserDoes();

 private:
  HostServices& host_;
  std::string user_does_path_;
};

}  // namespace grimbo
