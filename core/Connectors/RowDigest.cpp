/*
 * Converts digests to and from hexadecimal text and keeps sets of row keys in two parts. A key
 * that RowDigest::fromHex can read is held as the digest's bytes, any other as its text.
 * Inserting, removing and looking up make that same choice, so a key is sought where it was put.
 */
#include "Connectors/RowDigest.h"

#include <algorithm>
#include <cstring>

namespace {

// Upper-case digits are refused, so hex() gives back exactly the text that fromHex accepted.
// Otherwise keys differing only in case would merge in a RowKeySet.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

QString RowDigest::hex() const
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text(2 * qsizetype(bytes.size()), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const quint8 byte : bytes) {
        *out++ = char16_t(digits[byte >> 4]);
        *out++ = char16_t(digits[byte & 0xF]);
    }
    return text;
}

std::optional<RowDigest> RowDigest::fromHex(QStringView text)
{
    RowDigest digest;
    if (text.size() != 2 * qsizetype(digest.bytes.size()))
        return std::nullopt;
    for (size_t i = 0; i < digest.bytes.size(); ++i) {
        const int high = hexValue(text[qsizetype(2 * i)].unicode());
        const int low = hexValue(text[qsizetype(2 * i + 1)].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "a7" becomes 10 << 4 | 7, which is 167.
        digest.bytes[i] = quint8(high << 4 | low);
    }
    return digest;
}

size_t qHash(const RowDigest &digest, size_t seed) noexcept
{
    size_t word;
    // The digest's leading bytes serve as the hash, which spreads well only if they vary between
    // digests.
    std::memcpy(&word, digest.bytes.data(), sizeof word);
    return word ^ seed;
}

void RowKeySet::insert(const QString &key)
{
    if (const std::optional<RowDigest> digest = RowDigest::fromHex(key))
        m_digests.insert(*digest);
    else
        m_texts.insert(key);
}

void RowKeySet::remove(const QString &key)
{
    if (const std::optional<RowDigest> digest = RowDigest::fromHex(key))
        m_digests.remove(*digest);
    else
        m_texts.remove(key);
}

QStringList RowKeySet::textsMissingFrom(const RowKeySet &other) const
{
    // Comparing digests with digests and texts with texts is enough, as the key's text alone
    // decides which part holds it. The result follows the sets' own order, unlike the sorted
    // texts().
    QStringList missing;
    for (const RowDigest &digest : m_digests) {
        if (!other.m_digests.contains(digest))
            missing.append(digest.hex());
    }
    for (const QString &text : m_texts) {
        if (!other.m_texts.contains(text))
            missing.append(text);
    }
    return missing;
}

bool RowKeySet::contains(const QString &key) const
{
    if (const std::optional<RowDigest> digest = RowDigest::fromHex(key))
        return m_digests.contains(*digest);
    return m_texts.contains(key);
}

QStringList RowKeySet::texts() const
{
    QStringList all;
    all.reserve(size());
    for (const RowDigest &digest : m_digests)
        all.append(digest.hex());
    for (const QString &text : m_texts)
        all.append(text);
    std::sort(all.begin(), all.end());
    return all;
}

bool operator==(const RowKeySet &keys, const QSet<QString> &texts)
{
    if (keys.size() != texts.size())
        return false;
    // Neither side holds duplicates, so with equal counts, finding each text here means the sets
    // are equal.
    return std::all_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return keys.contains(text); });
}
