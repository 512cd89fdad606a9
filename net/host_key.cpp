// ssh_pki_generate and ssh_pki_export_privkey_file under a umask that keeps
// the new file from ever being readable by others, even for a moment.
#include "net/host_key.h"

#include <sys/stat.h>

#include <filesystem>

#include "net/lib_ssh.h"

namespace grimbo {

std::string EnsureHostKey(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / kHostKeyFile).string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    const LibSsh lib;
    ssh_key key = nullptr;
    if (lib.ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
      throw HostKeyError("cannot make an SSH host key");
    const mode_t before = umask(077);
    const int rc = lib.ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, path.c_str());
    umask(before);
    lib.ssh_key_free(key);
    if (rc != SSH_OK) throw HostKeyError("cannot write the SSH host key " + path);
  }
  if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
    throw HostKeyError("cannot make the SSH host key " + path + " private");
  return path;
}

}  // namespace grimbo
