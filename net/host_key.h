// The SSH host key of grimbo serve: an Ed25519 key made on the first start
// in the system directory, readable by the board's own user only, and kept,
// so callers' clients know the board again.
#pragma once

#include <stdexcept>
#include <string>

namespace grimbo {

inline constexpr const char* kHostKeyFile = "ssh_host_ed25519_key";

struct HostKeyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The host key's path in dir, made when missing; its mode made 0600.
std::string EnsureHostKey(const std::string& dir);

}  // namespace grimbo
