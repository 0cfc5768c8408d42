/*
 * Builds row keys from query results, finds which rows are new, and rebuilds a table from the rows
 * an alert kept. A key starts in columnIndices, which picks the cells; their tagged bytes go
 * through SHA-256, and entering compares the hashes with the ones known before. Those bytes are
 * assembled twice, in key for one row and in digests for a whole result, and both must give the
 * same sequence, or rows already known would come up as new.
 */
#include "Connectors/Rows.h"

#include "Support/JSONValue.h"

// The plain SHA256_* functions are marked deprecated in favour of EVP
// contexts, whose set-up per call would cost more than hashing a row key.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstring>
#include <string>
#include <memory>
#include <stdexcept>

ResultColumn::ResultColumn(QString name, const QString &type) : name(std::move(name)), type(type.toLower())
{
}

ResultSet ResultSet::fromRows(const QList<NewRow> &rows)
{
    // The list keeps the column order, the set makes the repeat test cheap. Rows with fields A, B
    // and then B, C give the columns A, B, C.
    QStringList names;
    QSet<QString> seen;
    for (const NewRow &row : rows) {
        for (const NewRow::Field &field : row.fields) {
            if (!seen.contains(field.name)) {
                seen.insert(field.name);
                names.append(field.name);
            }
        }
    }
    ResultSet table;
    for (const QString &name : std::as_const(names))
        table.columns.append(ResultColumn(name, QStringLiteral("text")));
    for (const NewRow &row : rows) {
        const QHash<QString, QString> values = row.values();
        ResultRow cells;
        cells.reserve(names.size());
        // Walking the shared names, not the row's own fields, lines each cell up with its column.
        // A field the row lacks becomes a null cell, which is not the same as an empty text.
        for (const QString &name : std::as_const(names)) {
            const auto found = values.constFind(name);
            cells.append(found == values.constEnd() ? ResultCell() : ResultCell(*found));
        }
        table.rows.append(std::move(cells));
    }
    return table;
}

QHash<QString, QString> NewRow::values() const
{
    QHash<QString, QString> map;
    for (const Field &field : fields) {
        // QHash::insert replaces an existing value, so without this test the last of a repeated
        // name would win.
        if (!map.contains(field.name))
            map.insert(field.name, field.value);
    }
    return map;
}

JSONValue NewRow::Field::toJSON() const
{
    return JSONValue::fromObject({{QStringLiteral("name"), JSONValue::fromString(name)},
                                  {QStringLiteral("value"), JSONValue::fromString(value)}});
}

NewRow::Field NewRow::Field::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    return {reader.member(u"name").string(), reader.member(u"value").string()};
}

JSONValue NewRow::toJSON() const
{
    JSONValue::Array elements;
    elements.reserve(fields.size());
    for (const Field &field : fields)
        elements.append(field.toJSON());
    return JSONValue::fromObject({{QStringLiteral("id"), JSONValue::fromString(id)},
                                  {QStringLiteral("title"), JSONValue::fromString(title)},
                                  {QStringLiteral("fields"), JSONValue::fromArray(std::move(elements))}});
}

NewRow NewRow::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    NewRow row;
    row.id = reader.member(u"id").string();
    row.title = reader.member(u"title").string();
    row.fields = reader.member(u"fields").decodeList<Field>();
    return row;
}

RowIdentityError RowIdentityError::missingKeyColumn(QString key, QStringList available)
{
    return RowIdentityError(std::move(key), std::move(available));
}

QString RowIdentityError::message() const
{
    return QStringLiteral("Key column ") + m_key + QStringLiteral(" is not in the result. Columns: ")
        + m_available.join(QStringLiteral(", ")) + QStringLiteral(".");
}

namespace RowIdentity {

QList<qsizetype> columnIndices(const QStringList &keyColumns, const QList<ResultColumn> &columns)
{
    QList<qsizetype> positions;
    if (keyColumns.isEmpty()) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            positions.append(i);
        return positions;
    }
    QStringList upperNames;
    for (const ResultColumn &column : columns)
        upperNames.append(column.name.toUpper());
    // Positions follow the order of the key names, not of the columns: columns ID, Name with keys
    // name, id give 1, 0. The cells are hashed in that order, so reordering the names can change
    // every key.
    for (const QString &key : keyColumns) {
        const qsizetype found = upperNames.indexOf(key.toUpper());
        if (found < 0) {
            QStringList available;
            for (const ResultColumn &column : columns)
                available.append(column.name);
            throw RowIdentityError::missingKeyColumn(key, available);
        }
        positions.append(found);
    }
    return positions;
}

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    void operator()(EVP_MD *digest) const { EVP_MD_free(digest); }
};

QString sha256Hex(const QByteArray &bytes)
{
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The tests run left to right and stop at the first failure, so a null context is caught
    // before it is used. On the throw the unique_ptr still frees the context.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.constData(), size_t(bytes.size())) != 1
        || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 is not available from the crypto library");
    // SHA-256 sets the length to 32, which makes 64 digits; toHex writes them in lower case, the
    // form RowDigest::fromHex requires.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace

QString key(const ResultRow &row, const QList<qsizetype> &positions)
{
    QByteArray bytes;
    for (const qsizetype position : positions) {
        // A position past the end of a short row counts as null instead of reading out of range.
        if (position < row.size() && row[position].has_value()) {
            const QByteArray utf8 = row[position]->toUtf8();
            // The length counts UTF-8 bytes, not characters, and marks where the cell ends, so a
            // colon or separator inside the text can't pass for a boundary. The cells ab and null
            // become S2:ab, 0x1F, N, 0x1F.
            bytes.append('S');
            bytes.append(QByteArray::number(utf8.size()));
            bytes.append(':');
            bytes.append(utf8);
        } else {
            // Null has its own tag, so its bytes differ from those of an empty text, which is
            // written S0:.
            bytes.append('N');
        }
        bytes.append('\x1F');
    }
    return sha256Hex(bytes);
}

// The same bytes as key() for every row, made for large results: one buffer
// serves every row, each cell's bytes are the rows' own UTF-8 (no text is
// made), and the digest is the crypto library's plain SHA-256 functions,
// which cost a fraction of an EVP context's set-up (or the one-shot
// SHA256()'s algorithm fetch) per row.
QList<RowDigest> digests(const ResultSet &result, const QStringList &keyColumns)
{
    // Resolved once, ahead of the loop, so a missing key column throws even when the result has no
    // rows.
    const QList<qsizetype> positions = columnIndices(keyColumns, result.columns);
    std::string bytes;
    QList<RowDigest> digests;
    const ResultRows &rows = result.rows;
    digests.resize(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        bytes.clear();
        for (const qsizetype position : positions) {
            const std::optional<QByteArray> cell = rows.utf8(row, position);
            if (cell) {
                // A 64-bit size needs at most 20 characters, so to_chars can't run out of room and
                // its error code is not tested. It writes no terminating zero, hence the explicit
                // length below.
                char digits[24];
                const char *digitsEnd = std::to_chars(digits, digits + sizeof digits, cell->size()).ptr;
                bytes.push_back('S');
                bytes.append(digits, size_t(digitsEnd - digits));
                bytes.push_back(':');
                bytes.append(cell->constData(), size_t(cell->size()));
            } else {
                bytes.push_back('N');
            }
            bytes.push_back('\x1F');
        }
        // SHA256_Final writes 32 bytes straight into this array, so the two sizes have to agree.
        static_assert(sizeof(RowDigest::bytes) == SHA256_DIGEST_LENGTH);
        SHA256_CTX context;
        SHA256_Init(&context);
        SHA256_Update(&context, bytes.data(), bytes.size());
        SHA256_Final(digests[row].bytes.data(), &context);
    }
    return digests;
}

QStringList keys(const ResultSet &result, const QStringList &keyColumns)
{
    const QList<RowDigest> all = digests(result, keyColumns);
    QStringList keys;
    keys.reserve(all.size());
    for (const RowDigest &digest : all)
        keys.append(digest.hex());
    return keys;
}

QList<qsizetype> entering(const QStringList &keys, const QSet<QString> &previous)
{
    QList<qsizetype> positions;
    QSet<QString> taken;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString &rowKey = keys[i];
        // With keys a, b, a, c and b known before, the result is 0, 3: b is old and the second a
        // is already taken.
        if (previous.contains(rowKey) || taken.contains(rowKey))
            continue;
        taken.insert(rowKey);
        positions.append(i);
    }
    return positions;
}

// Same rule as the text overload, on 32-byte values. Neither overload adds to the previous keys;
// the new ones are only tracked locally.
QList<qsizetype> entering(const QList<RowDigest> &digests, const RowKeySet &previous)
{
    QList<qsizetype> positions;
    QSet<RowDigest> taken;
    for (qsizetype i = 0; i < digests.size(); ++i) {
        const RowDigest &digest = digests[i];
        if (previous.contains(digest) || taken.contains(digest))
            continue;
        taken.insert(digest);
        positions.append(i);
    }
    return positions;
}

} // namespace RowIdentity
