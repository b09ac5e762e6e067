#pragma once
#include <QString>

// Log-in passwords at rest. t_User.LoginPassword holds an Argon2id hash string made by libsodium
// (crypto_pwhash_str, interactive limits), never the password itself. A database written by an
// earlier version may still hold a password as typed; such a value is recognised as "plain" and
// the log-in check replaces it with its hash the first time it matches.
namespace PasswordHash {

// The hash string of a password (a new random salt each call). Raises std::runtime_error when
// libsodium cannot make it (out of memory).
QString hash(const QString &password);

// True when the stored value is a hash string this module can verify.
bool isHash(const QString &stored);

enum class Match { No, Hash, Plain };

// Compares a typed password with a stored value: Hash when the stored value is a hash string of
// exactly this password, Plain when the stored value is a plain (legacy) password equal to it
// character for character, No otherwise. A stored hash string is never compared as plain text,
// so knowing a hash does not let anyone in.
Match verify(const QString &stored, const QString &typed);

// The widest hash string, in bytes (the column holds at least this much).
constexpr int MaxHashBytes = 128;

} // namespace PasswordHash
