#pragma once
// Row keys as the watch engine compares them: the 32 bytes of a key's
// SHA-256 digest instead of its 64 characters of hexadecimal text. The text
// stays the stored form (state.json, an alert's row id); in memory a check
// hashes and compares fixed 32-byte values.

#include <QtCore/QHashFunctions>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <compare>
#include <optional>

struct RowDigest {
    std::array<quint8, 32> bytes{};

    // The stored text: 64 lowercase hexadecimal digits.
    QString hex() const;
    // The digest a stored text spells, when it is exactly 64 lowercase
    // hexadecimal digits (so hex() gives the same text back); otherwise none.
    static std::optional<RowDigest> fromHex(QStringView text);

    auto operator<=>(const RowDigest &) const = default;
};

// The digest's bytes are already evenly spread: its first word is its hash.
size_t qHash(const RowDigest &digest, size_t seed = 0) noexcept;

// The row keys a monitor's last check saw. Keys that spell a digest are held
// as digests; any other text (which no check makes, but a state file may
// hold) is kept as it stands, so every key is saved back byte for byte.
class RowKeySet {
public:
    RowKeySet() = default;

    void insert(const RowDigest &digest) { m_digests.insert(digest); }
    void insert(const QString &key);
    void remove(const QString &key);
    void reserve(qsizetype size) { m_digests.reserve(size); }

    bool contains(const RowDigest &digest) const { return m_digests.contains(digest); }
    bool contains(const QString &key) const;
    qsizetype size() const { return m_digests.size() + m_texts.size(); }
    bool isEmpty() const { return size() == 0; }

    // Every key as stored text, sorted.
    QStringList texts() const;
    // The stored text of every key of this set that `other` lacks, unsorted.
    QStringList textsMissingFrom(const RowKeySet &other) const;

    bool operator==(const RowKeySet &) const = default;
    friend bool operator==(const RowKeySet &keys, const QSet<QString> &texts);

private:
    QSet<RowDigest> m_digests;
    QSet<QString> m_texts;
};
