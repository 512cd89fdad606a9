// Network passwords, kept only as Argon2id hashes: libsodium's password
// hashing gives each hash its own random salt and stores the cost in the
// hash text, so a later, dearer setting still verifies old hashes. A
// password is never stored, logged or compared in clear.
#pragma once

#include <string>
#include <string_view>

namespace grimbo {

/// The Argon2id hash text of password ("$argon2id$..."); throws
/// std::runtime_error when the memory for hashing cannot be had.
std::string HashPassword(std::string_view password);

/// True when password is the one hash was made from. The comparison is
/// libsodium's, in constant time; an empty or malformed hash never matches.
bool VerifyPassword(std::string_view hash, std::string_view password);

/// VerifyPassword, and with no hash (an unknown name, a user without a
/// network password) false in as much time as a wrong password takes, so
/// the answer's time does not tell which it was.
bool VerifyPasswordEvenly(std::string_view hash, std::string_view password);

/// What VerifyPasswordEvenly verifies against when there is no hash: a hash at the costs
/// HashPassword uses, of kDecoyText, which no caller can type (it holds control bytes). It is made
/// once, here, not in each call process, so the first unknown name of a call costs one verification
/// as a wrong password does, not a hashing as well.
inline constexpr std::string_view kDecoyText = "\x01 no password \x01";
inline constexpr std::string_view kDecoyHash =
    "$argon2id$v=19$m=65536,t=2,p=1$WhW55dBU9hLltkxUCHEw2g$"
    "Re+vOZqFb2NryJmGXz3d6P4ajOLgL3PuJCpFnXqPrTQ";

/// The fewest characters a network password may have.
inline constexpr std::size_t kMinPasswordLength = 6;
/// The most: a line a caller types, not a file.
inline constexpr std::size_t kMaxPasswordLength = 128;

}  // namespace grimbo
