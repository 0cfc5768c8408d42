/*
 * Turns the text of a check into an Airtable request, and the records that come back into result
 * rows. The first line of the text holds key:value words and the lines after it a formula; the
 * text is parsed, then checked for a usable base and table, and the formula is combined with a
 * time window when the kind has one. Running a check resolves the table through the base's schema
 * first, because the request path, the titles, the summaries and the versions depend on it.
 */
#include "Services/Airtable/AirtableMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace {

// Written in lower case because reading lowers the given value before looking it up here.
const QStringList &airtableWindows()
{
    static const QStringList list{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return list;
}

QString airtableBaseMessage(const QString &value)
{
    return u"base:"_s + value + u" is not a base ID: it starts with app, as in "_s + AirtableNames::webHost()
           + u"/appXXXXXXXXXXXXXX."_s;
}

// Splits at each kind of line break and drops empty pieces, so "a\r\n\nb" gives "a" and "b".
QStringList airtableLines(const QString &text)
{
    static const QRegularExpression breaks(u"\\r\\n|[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"_s);
    QStringList kept;
    for (const QString &piece : text.split(breaks)) {
        if (!piece.isEmpty())
            kept.append(piece);
    }
    return kept;
}

} // namespace

const KindWords &AirtableQuery::records()
{
    static const KindWords words{.kind = u"airtable.records"_s, .keys = {u"base"_s, u"table"_s, u"view"_s}};
    return words;
}

// The extra "within" key is what makes reading set a window, and so what makes filter add a time
// condition.
const KindWords &AirtableQuery::changed()
{
    static const KindWords words{.kind = u"airtable.changed"_s,
                                 .keys = {u"base"_s, u"table"_s, u"view"_s, u"within"_s}};
    return words;
}

// Looser than checked: a missing base or table stays an empty string, and a base only has to pass
// isName. "base:appX table:Tasks", a line break and "{Done}=1" give the formula "{Done}=1".
AirtableQuery AirtableQuery::reading(const QString &text, const KindWords &kind)
{
    // Only the first line break divides the text, so a formula may span several lines; without a
    // break there is no formula.
    const qsizetype feed = text.indexOf(u'\n');
    AirtableQuery query;
    query.formula = feed < 0 ? QString() : text.mid(feed + 1);
    const KeyValueFilters words = KeyValueFilters::parse<AirtableError>(feed < 0 ? text : text.left(feed), kind.keys, {},
                                                                         {}, u"base:appXXXXXXXXXXXXXX"_s);
    query.base = words.first(u"base"_s).value_or(QString());
    query.table = words.first(u"table"_s).value_or(QString());
    if (!query.base.isEmpty() && !KeyValueFilters::isName(query.base))
        throw AirtableError::invalid(airtableBaseMessage(query.base));
    if (!query.table.isEmpty() && !KeyValueFilters::isName(query.table))
        throw AirtableError::invalid(u"table:"_s + query.table
                                     + u" is not a table ID or a name without spaces. Pick the table in the form."_s);
    query.view = words.first(u"view"_s);
    if (query.view && !KeyValueFilters::isName(*query.view))
        throw AirtableError::invalid(u"view:"_s + *query.view
                                     + u" is not a view ID or a name without spaces. Pick the view in the form."_s);
    if (kind.keys.contains(u"within"_s)) {
        // A missing window means 24h, and "7D" is accepted as "7d".
        const QString within = words.first(u"within"_s).value_or(u"24h"_s).toLower();
        if (!airtableWindows().contains(within))
            throw AirtableError::invalid(u"within:"_s + within + u" is not one of "_s
                                         + KeyValueFilters::list(airtableWindows()) + u"."_s);
        query.within = within;
    }
    return query;
}

// Needs exactly "app" and 14 letters or digits. The \z anchor also refuses a trailing line break,
// which $ would let through.
bool AirtableQuery::isBaseID(const QString &text)
{
    static const QRegularExpression id(u"\\Aapp[A-Za-z0-9]{14}\\z"_s);
    return id.match(text).hasMatch();
}

AirtableQuery AirtableQuery::checked(const QString &kind, const QString &body)
{
    return checked(KindQueries::of<AirtableError>({&records(), &changed()}, kind), body);
}

AirtableQuery AirtableQuery::checked(const KindWords &kind, const QString &body)
{
    AirtableQuery query = reading(body, kind);
    // Comes before the id check so that an empty base gets the hint about the first line instead
    // of a complaint about a malformed id.
    if (query.base.isEmpty() || query.table.isEmpty())
        throw AirtableError::invalid(u"Start with the base and the table on the first line, like "_s
                                     u"base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX; the formula goes on the lines "_s
                                     u"after."_s);
    if (!isBaseID(query.base))
        throw AirtableError::invalid(airtableBaseMessage(query.base));
    return query;
}

// Without a window the result is the trimmed formula, which may be empty; records then sends no
// filter at all.
QString AirtableQuery::filter(const QDateTime &now) const
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(formula);
    if (!within)
        return trimmed;
    // The window counts back from the given time in milliseconds: 1h is 3,600,000 before now.
    const QDateTime since = now.addMSecs(-qint64(TimeWindow::seconds(*within) * 1000));
    const QString recent = u"IS_AFTER(LAST_MODIFIED_TIME(), '"_s + ISOTime::text(since, true) + u"')"_s;
    // A blank formula must not reach the AND below, which would be left with an empty second
    // argument. With "{Done}=1" the result is AND(IS_AFTER(...), {Done}=1).
    if (trimmed.isEmpty())
        return recent;
    return u"AND("_s + recent + u", "_s + trimmed + u")"_s;
}

// ---------------------------------------------------------------- rows

const QList<ResultColumn> &AirtableRows::columns()
{
    // The order is a contract with row, which fills its cells by position; change both together.
    static const QList<ResultColumn> list{
        {u"ID"_s, u"text"_s},      {u"BASE"_s, u"text"_s},    {u"TABLE_ID"_s, u"text"_s},
        {u"TABLE"_s, u"text"_s},   {u"TITLE"_s, u"text"_s},   {u"SUMMARY"_s, u"text"_s},
        {u"CREATED"_s, u"timestamp_ltz"_s}, {u"VERSION"_s, u"text"_s}, {u"URL"_s, u"text"_s}};
    return list;
}

// A title of nothing but whitespace counts as none, which lets the cards fall back to the record's
// id.
std::optional<QString> AirtableRows::title(const AirtableRecord &record, const AirtableTable &table)
{
    const auto primary = table.primaryField();
    if (!primary)
        return std::nullopt;
    const QString text = record.cell(primary->name);
    if (Text::trimmedWhitespaceAndNewlines(text).isEmpty())
        return std::nullopt;
    return text;
}

// Takes the first three filled fields in schema order, leaving out the primary field and long
// texts.
std::optional<QString> AirtableRows::summary(const AirtableRecord &record, const AirtableTable &table)
{
    QStringList parts;
    for (const AirtableTable::Field &field : table.fields) {
        if ((table.primaryFieldId && field.id == *table.primaryFieldId) || field.type == u"multilineText"_s
            || field.type == u"richText"_s)
            continue;
        const QString text = record.cell(field.name);
        if (text.isEmpty())
            continue;
        // Line breaks inside a cell become spaces, so each part stays on one line: "a" and "b" on
        // two lines of Notes give "Notes: a b".
        parts.append(field.name + u": "_s + airtableLines(text).join(u' '));
        if (parts.size() == 3)
            break;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

// A short fingerprint of the record's entered values. Parts use field ids, so renaming a field
// keeps the version, while adding, removing or reordering such fields changes it even if no cell
// was edited.
QString AirtableRows::version(const AirtableRecord &record, const AirtableTable &table)
{
    // Left out because Airtable fills these itself, and many of them can change without an edit to
    // the record.
    static const QStringList computed{u"formula"_s,   u"rollup"_s,         u"multipleLookupValues"_s,
                                      u"count"_s,     u"autoNumber"_s,     u"createdTime"_s,
                                      u"lastModifiedTime"_s, u"createdBy"_s, u"lastModifiedBy"_s,
                                      u"button"_s,    u"aiText"_s};
    QStringList parts;
    for (const AirtableTable::Field &field : table.fields) {
        if (!computed.contains(field.type))
            parts.append(field.id + u"="_s + record.cell(field.name));
    }
    // The control character marks where one cell ends and the next begins, which plain joining
    // would blur.
    const QByteArray bytes = parts.join(QChar(0x1F)).toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The length test guards the eight bytes read below; they become 16 hexadecimal digits.
    if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) || length < 8)
        throw std::runtime_error("SHA-256 is not available");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 8).toHex());
}

QString AirtableRows::link(const QString &base, const QString &table, const QString &record)
{
    return u"https://"_s + AirtableNames::webHost() + u"/"_s + base + u"/"_s + table + u"/"_s + record;
}

ResultRow AirtableRows::row(const AirtableRecord &record, const AirtableQuery &query, const AirtableTable &table)
{
    return {record.id,
            query.base,
            table.id,
            table.name,
            title(record, table),
            summary(record, table),
            Cells::time(record.createdTime),
            version(record, table),
            link(query.base, table.id, record.id)};
}

// ---------------------------------------------------------------- checks

AirtableTable AirtableChecks::table(const AirtableClient &client, const AirtableQuery &query)
{
    // The query may name its table by id or by name, and both are looked up in this one schema.
    const auto schema = client.get<AirtableSchema>(QStringList{u"meta"_s, u"bases"_s, query.base, u"tables"_s}, {},
                                                   u"Base "_s + query.base);
    const auto table = schema.table(query.table);
    if (!table)
        throw AirtableError::gone(u"Table "_s + query.table);
    // Checked before any records are asked for, so a missing view is reported by name.
    if (query.view && !table->view(*query.view))
        throw AirtableError::gone(u"View "_s + *query.view);
    return *table;
}

AirtableChecks::Records AirtableChecks::records(const AirtableClient &client, const AirtableQuery &query,
                                                const QDateTime &now)
{
    const AirtableTable resolved = table(client, query);
    QList<URLEncoding::QueryItem> items{{u"pageSize"_s, u"100"_s}};
    if (query.view)
        items.append({u"view"_s, *query.view});
    // Built once before paging, so each page is asked for with the same cut-off time.
    const QString formula = query.filter(now);
    if (!formula.isEmpty())
        items.append({u"filterByFormula"_s, formula});
    // The path uses the id from the schema, even when the query gave a name.
    const auto pages = AirtableAPI::pages<AirtableRecordPage>(client, {query.base, resolved.id}, items,
                                                              u"Table "_s + resolved.name);
    QList<ResultRow> rows;
    rows.reserve(pages.items.size());
    for (const AirtableRecord &record : pages.items)
        rows.append(AirtableRows::row(record, query, resolved));
    // An incomplete read is passed on with the rows, and the resolved table goes along so the
    // caller need not read the schema again.
    return Records{ResultSet(AirtableRows::columns(), ResultRows(rows), !pages.complete), resolved};
}
