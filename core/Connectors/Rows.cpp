#include "Connectors/Rows.h"

#include "Support/JSONValue.h"

#include <openssl/evp.h>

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

// Whether every UTF-16 unit is below 0x80, four units at a time.
bool isAscii(const char16_t *units, qsizetype count)
{
    qsizetype i = 0;
    for (; i + 4 <= count; i += 4) {
        quint64 four;
        std::memcpy(&four, units + i, sizeof four);
        if (four & 0xFF80FF80FF80FF80ULL)
            return false;
    }
    for (; i < count; ++i) {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

// One present cell of a row key's input: "S", its UTF-8 length, ":", its
// UTF-8 bytes. Text without surrogates is encoded here, straight into the
// buffer; text with any goes through Qt's own conversion, which the stored
// keys were made with and which decides how a lone surrogate is written.
void appendKeyCell(std::string &bytes, const QString &cell)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(cell.constData());
    const qsizetype count = cell.size();
    const bool ascii = isAscii(units, count);
    size_t length = size_t(count);
    bool plain = true;
    for (qsizetype i = 0; !ascii && plain && i < count; ++i) {
        const char16_t unit = units[i];
        length += unit < 0x80 ? 0 : unit < 0x800 ? 1 : 2;
        plain = unit < 0xD800 || unit > 0xDFFF;
    }
    QByteArray converted;
    if (!plain) {
        converted = cell.toUtf8();
        length = size_t(converted.size());
    }

    char digits[24];
    const char *digitsEnd = std::to_chars(digits, digits + sizeof digits, length).ptr;
    bytes.push_back('S');
    bytes.append(digits, size_t(digitsEnd - digits));
    bytes.push_back(':');
    if (!plain) {
        bytes.append(converted.constData(), length);
        return;
    }
    const size_t start = bytes.size();
    bytes.resize(start + length);
    char *out = bytes.data() + start;
    if (ascii) {
        for (qsizetype i = 0; i < count; ++i)
            out[i] = char(units[i]);
        return;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            *out++ = char(unit);
        } else if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
        } else {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
        }
    }
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    void operator()(EVP_MD *digest) const { EVP_MD_free(digest); }
};

QString sha256Hex(const QByteArray &bytes)
{
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.constData(), size_t(bytes.size())) != 1
        || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 is not available from the crypto library");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace

QString key(const ResultRow &row, const QList<qsizetype> &positions)
{
    QByteArray bytes;
    for (const qsizetype position : positions) {
        if (position < row.size() && row[position].has_value()) {
            const QByteArray utf8 = row[position]->toUtf8();
            bytes.append('S');
            bytes.append(QByteArray::number(utf8.size()));
            bytes.append(':');
            bytes.append(utf8);
        } else {
            bytes.append('N');
        }
        bytes.append('\x1F');
    }
    return sha256Hex(bytes);
}

// The same bytes as key() for every row, made for large results: one digest
// context and one buffer serve every row instead of fresh ones per row.
QStringList keys(const ResultSet &result, const QStringList &keyColumns)
{
    const QList<qsizetype> positions = columnIndices(keyColumns, result.columns);
    // The digest is fetched once: looking it up for every row takes the
    // crypto library's provider locks each time.
    std::unique_ptr<EVP_MD, DigestDeleter> sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!sha256 || !context)
        throw std::runtime_error("SHA-256 is not available from the crypto library");

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string bytes;
    QStringList keys;
    keys.reserve(result.rows.size());
    for (const ResultRow &row : result.rows) {
        bytes.clear();
        for (const qsizetype position : positions) {
            if (position < row.size() && row[position].has_value()) {
                appendKeyCell(bytes, *row[position]);
            } else {
                bytes.push_back('N');
            }
            bytes.push_back('\x1F');
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestInit_ex(context.get(), sha256.get(), nullptr) != 1
            || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1
            || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
            throw std::runtime_error("SHA-256 is not available from the crypto library");
        QString key(qsizetype(length) * 2, Qt::Uninitialized);
        QChar *out = key.data();
        for (unsigned int i = 0; i < length; ++i) {
            *out++ = QLatin1Char(hexDigits[digest[i] >> 4]);
            *out++ = QLatin1Char(hexDigits[digest[i] & 0xF]);
        }
        keys.append(std::move(key));
    }
    return keys;
}

QList<qsizetype> entering(const QStringList &keys, const QSet<QString> &previous)
{
    QList<qsizetype> positions;
    QSet<QString> taken;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString &rowKey = keys[i];
        if (previous.contains(rowKey) || taken.contains(rowKey))
            continue;
        taken.insert(rowKey);
        positions.append(i);
    }
    return positions;
}

} // namespace RowIdentity
