/*
 * Splits a package into cabinet, signature and marker by counting back from the end, and checks
 * the signature with libsodium. verify() hands out the cabinet bytes only after the check has
 * passed, and sign() builds the same layout. Both set up the library first.
 */
#include "PackageSignature.h"

#include <sodium.h>

namespace PackageSignature {

QByteArray publicKeyFromText(const QString &text)
{
    const QByteArray hex = text.trimmed().toLatin1();
    if (hex.size() != 2 * kPublicKeySize)
        return {};
    // QByteArray::fromHex() skips characters that are no hex digits, so they are refused
    // beforehand. Letters outside Latin-1 fail too, having lost their value in toLatin1().
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    return QByteArray::fromHex(hex);
}

bool verify(const QByteArray &package, const QByteArray &publicKey, QByteArray *cabinet, QString *why)
{
    auto refuse = [&](const char *reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        if (cabinet)
            cabinet->clear();
        return false;
    };
    if (sodium_init() < 0)
        return refuse("crypto library unavailable");
    // libsodium takes the key as a bare pointer and reads 32 bytes, so a shorter array would be
    // read past its end.
    if (publicKey.size() != kPublicKeySize)
        return refuse("no valid publisher key");
    if (package.size() <= kSignatureSize + kMagicSize
        || !package.endsWith(QByteArray(kMagic, kMagicSize)))
        return refuse("no signature");
    // A package of 1072 bytes holds a cabinet of 1000, the signature at offset 1000 and the marker
    // at 1064.
    const qsizetype cabSize = package.size() - kSignatureSize - kMagicSize;
    const auto *data = reinterpret_cast<const unsigned char *>(package.constData());
    if (crypto_sign_verify_detached(data + cabSize, data, static_cast<unsigned long long>(cabSize),
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()))
        != 0)
        return refuse("signature does not match");
    if (cabinet)
        *cabinet = package.left(cabSize);
    return true;
}

QByteArray sign(const QByteArray &cabinet, const QByteArray &secretKey)
{
    if (sodium_init() < 0 || secretKey.size() != kSecretKeySize)
        return {};
    unsigned char sig[kSignatureSize];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(cabinet.constData()),
                         static_cast<unsigned long long>(cabinet.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return cabinet + QByteArray(reinterpret_cast<const char *>(sig), kSignatureSize) + QByteArray(kMagic, kMagicSize);
}

} // namespace PackageSignature
