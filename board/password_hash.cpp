// libsodium's crypto_pwhash_str at its interactive costs (Argon2id, 64 MiB).
#include "board/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace grimbo {
namespace {

// Makes and checks password hashes, starting libsodium before either. Starting it again is
// harmless, since sodium_init then gives 1 and only a negative result throws.
void StartSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string HashPassword(std::string_view password) {
  StartSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("not enough memory to hash a password");
  return hash;
}

bool VerifyPassword(std::string_view hash, std::string_view password) {
  StartSodium();
  // Room must remain for the terminating zero libsodium reads up to, so a text that fills the
  // whole buffer is refused.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  char text[crypto_pwhash_STRBYTES] = {};
  hash.copy(text, hash.size());
  return crypto_pwhash_str_verify(text, password.data(), password.size()) == 0;
}

bool VerifyPasswordEvenly(std::string_view hash, std::string_view password) {
  if (!hash.empty()) return VerifyPassword(hash, password);
  // Run only for the time it takes; its result is dropped, so even a match gives false.
  VerifyPassword(kDecoyHash, password);
  return false;
}

}  // namespace grimbo
