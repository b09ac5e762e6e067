/*
 * Makes libsodium hash strings from passwords and checks typed passwords against stored values.
 * verify() chooses its path by the stored value's prefix: a value that starts with it goes to
 * libsodium or is refused, and one without it is compared as text. hash() and verify() must go on
 * encoding passwords as UTF-8 alike, or existing hashes stop matching.
 */
#include "PasswordHash.h"

#include <sodium.h>
#include <stdexcept>

namespace PasswordHash {
namespace {
void ensureSodium()
{
    // The static keeps the result of the first call. sodium_init() returns 1 when already
    // initialised, so just a negative value means failure.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// "$argon2id$" (what hash() makes) and "$argon2i$", which libsodium verifies as well.
const char kPrefix[] = "$argon2i";
} // namespace

static_assert(crypto_pwhash_STRBYTES <= MaxHashBytes, "the password column is too narrow for a hash string");

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hash could not be made");
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    // crypto_pwhash_STRBYTES counts the terminating zero, which QString::size() leaves out, hence
    // "less than".
    return stored.startsWith(QLatin1String(kPrefix)) && stored.size() < crypto_pwhash_STRBYTES;
}

Match verify(const QString &stored, const QString &typed)
{
    if (stored.startsWith(QLatin1String(kPrefix))) {
        if (!isHash(stored))
            return Match::No;
        ensureSodium();
        const QByteArray h = stored.toLatin1();
        const QByteArray clear = typed.toUtf8();
        return crypto_pwhash_str_verify(h.constData(), clear.constData(),
                                        static_cast<unsigned long long>(clear.size())) == 0
            ? Match::Hash
            : Match::No;
    }
    return stored == typed ? Match::Plain : Match::No;
}

} // namespace PasswordHash
