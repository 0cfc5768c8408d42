/*
 * Wraps OpenSSL calls so that callers pass and get QByteArrays, and a failed call arrives as an
 * exception instead of a return code. The plain hashes share digest(), and no function keeps state
 * between calls. strictBase64 differs: text it refuses gives an empty optional, so the caller
 * decides what that means.
 */
#include "SQL/SQLCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace SQLCrypto {

static QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    // The algorithm sets the size of the buffer, and the length OpenSSL reports sets the final
    // size.
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length,
                    md, nullptr))
        throw std::runtime_error("digest failed");
    out.resize(length);
    return out;
}

QByteArray md5(const QByteArray &data)
{
    return digest(EVP_md5(), data);
}

QByteArray sha1(const QByteArray &data)
{
    return digest(EVP_sha1(), data);
}

QByteArray sha256(const QByteArray &data)
{
    return digest(EVP_sha256(), data);
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC takes the key length as an int. The size test stands first, so || skips the call and
    // its cast for a longer key.
    if (key.size() > INT_MAX
        || !HMAC(EVP_sha256(), key.constData(), int(key.size()),
                 reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
                 reinterpret_cast<unsigned char *>(out.data()), &length))
        throw std::runtime_error("HMAC failed");
    out.resize(length);
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations)
{
    // Tested before the casts to int below, which would change a size above INT_MAX.
    if (iterations < 1 || password.size() > INT_MAX || salt.size() > INT_MAX)
        throw std::invalid_argument("PBKDF2 arguments out of range");
    QByteArray out(32, Qt::Uninitialized);
    if (!PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                           reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                           EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char *>(out.data())))
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("the secure random generator failed");
    return out;
}

bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match first.
    // Unequal lengths do return early.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // After a "=" only more of them may follow: "QQ==" passes, "Q=Q=" is refused at its second Q,
    // and "Q===" fails the padding limit after the loop.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    if (padding > 2)
        return std::nullopt;
    // By default fromBase64 skips characters outside the alphabet, which is why the text is
    // checked first. Empty text passes and gives empty bytes.
    return QByteArray::fromBase64(text.toByteArray());
}

} // namespace SQLCrypto
