#pragma once
#include <QByteArray>
#include <QString>

// The publisher's signature on an update package. A package file is the cabinet followed by a
// trailer: the 64-byte Ed25519 signature over every byte of the cabinet, then the 8 bytes
// "UPVSIG01". The updater checks it with the publisher's public key (a setting of the
// installation) before it stops anything or reads any member of the cabinet.
namespace PackageSignature {

constexpr char kMagic[] = "UPVSIG01";
constexpr int kMagicSize = 8;
constexpr int kSignatureSize = 64;
constexpr int kPublicKeySize = 32;
constexpr int kSecretKeySize = 64;

// The public key from its setting text (64 hexadecimal digits); empty when the text is no key.
QByteArray publicKeyFromText(const QString &text);

// The cabinet inside a signed package when the signature is the publisher's; nullopt-like empty
// result otherwise (no trailer, wrong size, wrong key, any changed byte). `why` tells which.
bool verify(const QByteArray &package, const QByteArray &publicKey, QByteArray *cabinet, QString *why = nullptr);

// The publisher's side (and the tests'): the cabinet with its trailer.
QByteArray sign(const QByteArray &cabinet, const QByteArray &secretKey);

} // namespace PackageSignature
