#pragma once
// The digests, MACs and key derivation the database sign-ins need, from
// OpenSSL's libcrypto.

#include <QtCore/QByteArray>
#include <optional>

namespace SQLCrypto {

QByteArray md5(const QByteArray &data);
QByteArray sha1(const QByteArray &data);
QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
// PBKDF2 with HMAC-SHA-256, 32 bytes; `iterations` must lie in 1...INT_MAX.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations);
// Bytes from the system's cryptographically secure generator.
QByteArray randomBytes(int count);
// Compares without leaking where two equal-length values differ.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b);
// Standard base64 (RFC 4648): a length that is a multiple of four, "=" only
// as trailing padding. Nothing for anything else.
std::optional<QByteArray> strictBase64(QByteArrayView text);

} // namespace SQLCrypto
