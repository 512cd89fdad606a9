// BanGate: the ban list of USERS.DB as grimbo serve applies it at accept.
// The list is read at the start and read again only when USERS.DB or its
// WAL has changed since (a stat of each, no SQL), so an accept costs two
// stats and a walk of a short list, and `grimbo ban add` takes effect on
// the next connection without a restart or a signal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/address_prefix.h"

namespace grimbo {

class BanGate {
 public:
  explicit BanGate(std::string dir);

  /// The entry address falls under, as "PREFIX" or "PREFIX (REASON)"; none
  /// when the address is not banned.
  std::optional<std::string> Banned(const std::string& address);

 private:
  struct Ban {
    AddressPrefix prefix;
    std::string text;  ///< what the log says of it
  };
  /// What the two files' stats say of their contents: a change of any
  /// means the list may have changed.
  struct Stamp {
    long long base_ns = 0, base_size = -1, wal_ns = 0, wal_size = -1, base_ino = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp Now() const;
  void Reload();

  std::string dir_;
  Stamp stamp_;
  bool read_ = false;
  std::vector<Ban> bans_;
};

}  // namespace grimbo
