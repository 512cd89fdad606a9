// ssh_pki_import_pubkey_base64 and ssh_key_cmp.
#include "net/public_key.h"

#include <sstream>

#include "net/lib_ssh.h"

namespace grimbo {
namespace {

/// The key of a line, or nullptr; the caller frees it.
ssh_key ReadKey(const LibSsh& lib, std::string_view line, std::string* type_out,
                std::string* base64_out) {
  std::istringstream words{std::string(line)};
  std::string type, base64;
  // A line needs at least two words; a comment after them is not looked at here.
  if (!(words >> type >> base64)) return nullptr;
  const ssh_keytypes_e kind = lib.ssh_key_type_from_name(type.c_str());
  if (kind == SSH_KEYTYPE_UNKNOWN) return nullptr;
  ssh_key key = nullptr;
  if (lib.ssh_pki_import_pubkey_base64(base64.c_str(), kind, &key) != SSH_OK) return nullptr;
  // Both outputs are written only after the import succeeded, so a failed line leaves them as they
  // were.
  if (type_out) *type_out = type;
  if (base64_out) *base64_out = base64;
  return key;
}

}  // namespace

std::optional<std::string> CheckedPublicKey(std::string_view line) {
  const LibSsh lib;
  std::string type, base64;
  ssh_key key = ReadKey(lib, line, &type, &base64);
  if (!key) return std::nullopt;
  lib.ssh_key_free(key);
  std::istringstream words{std::string(line)};
  std::string skip, comment, word;
  // Type and base64 are already held, so both are skipped and the rest is joined with single
  // blanks: "ssh-ed25519 AAAA my   laptop" ends in "my laptop".
  words >> skip >> skip;
  while (words >> word) comment += (comment.empty() ? "" : " ") + word;
  return type + " " + base64 + (comment.empty() ? "" : " " + comment);
}

bool KeyIsListed(const LibSsh& lib, const std::vector<std::string>& stored,
                 ssh_key_struct* offered) {
  for (const std::string& line : stored) {
    ssh_key key = ReadKey(lib, line, nullptr, nullptr);
    // A stored line that cannot be read is passed over, so the lines after it still count.
    if (!key) continue;
    const bool same = lib.ssh_key_cmp(key, offered, SSH_KEY_CMP_PUBLIC) == 0;
    // Freed before the result is used, so neither way out leaks it; offered is left to the caller.
    lib.ssh_key_free(key);
    if (same) return true;
  }
  return false;
}

}  // namespace grimbo
