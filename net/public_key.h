// SSH public keys of users, as OpenSSH writes them ("ssh-ed25519 AAAA...
// comment"), checked and compared by libssh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ssh_key_struct;

namespace grimbo {

class LibSsh;

/// The key line as stored ("type base64 comment" with single blanks) when
/// line holds a public key libssh can read; nullopt otherwise.
std::optional<std::string> CheckedPublicKey(std::string_view line);

/// True when offered is one of the stored key lines.
bool KeyIsListed(const LibSsh& lib, const std::vector<std::string>& stored,
                 ssh_key_struct* offered);

}  // namespace grimbo
