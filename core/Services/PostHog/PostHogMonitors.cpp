#include "Services/PostHog/PostHogMonitors.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

using namespace Qt::StringLiterals;

PostHogHogQL::PostHogHogQL(const QString &text)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        throw PostHogError::invalid(u"Write the HogQL to run: a SELECT on events, persons or sessions."_s);
    QString word;
    for (const QString &line : Text::splitLines(trimmed)) {
        const QString blankless = Text::trimmedWhitespaces(line);
        if (blankless.isEmpty() || blankless.startsWith(u"--"_s))
            continue;
        qsizetype i = 0;
        while (i < blankless.size()) {
            qsizetype next = i;
            const char32_t c = Text::codePointAt(blankless, next);
            if (!QChar::isLetter(c))
                break;
            i = next;
        }
        word = blankless.left(i).toUpper();
        break;
    }
    if (word != u"SELECT"_s && word != u"WITH"_s)
        throw PostHogError::invalid(u"HogQL monitors only read: start with SELECT or WITH."_s);
    sql = trimmed;
}

JSONValue PostHogHogQL::query(const QString &sql)
{
    JSONObject object;
    object.insert(u"kind"_s, JSONValue::fromString(u"HogQLQuery"_s));
    object.insert(u"query"_s, JSONValue::fromString(sql));
    return JSONValue::fromObject(object);
}

namespace {

ResultCell postHogCell(const JSONValue &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isBool())
        return value.boolValue() ? u"true"_s : u"false"_s;
    if (value.isString())
        return value.stringValue();
    if (value.isNumber())
        return value.numberValue();
    return value.serialized(JSONFormat::compact);
}

struct PostHogHogQLAnswer : Wire::Record<PostHogHogQLAnswer> {
    std::optional<QStringList> columns;
    std::optional<QList<QList<JSONValue>>> results;
    std::optional<bool> hasMore;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"columns", &PostHogHogQLAnswer::columns),
                            Wire::field(u"results", &PostHogHogQLAnswer::results),
                            Wire::field(u"hasMore", &PostHogHogQLAnswer::hasMore));
    }
};

} // namespace

ResultSet PostHogHogQL::rows(const QStringList &columns, const QList<QList<JSONValue>> &results, bool hasMore)
{
    ResultSet set;
    // "SELECT 1, 1" names two columns "1": a saved row is a map by name, so
    // the second is written "1_2" rather than losing its value.
    QSet<QString> taken(columns.cbegin(), columns.cend());
    QSet<QString> used;
    for (const QString &name : columns) {
        QString unique = name;
        for (int n = 2; used.contains(unique); ++n) {
            unique = name + u'_' + QString::number(n);
            if (taken.contains(unique))
                unique = name; // another column's own name: try the next number
        }
        used.insert(unique);
        set.columns.append(ResultColumn(unique, u"text"_s));
    }
    const qsizetype width = set.columns.size();
    for (const QList<JSONValue> &values : results) {
        ResultRow row;
        row.reserve(width);
        // A ragged row is cut or padded to the columns, so no cell lands
        // under another column's name.
        for (qsizetype i = 0; i < width; ++i)
            row.append(i < values.size() ? postHogCell(values[i]) : std::nullopt);
        set.rows.append(row);
    }
    set.isTruncated = hasMore;
    return set;
}

ResultSet PostHogHogQL::run(const PostHogClient &client) const
{
    const auto answer = client.query<PostHogHogQLAnswer>(query(sql));
    if (!answer.columns || !answer.results)
        throw HTTPFetchError::unreadable(u"PostHog's answer has no columns or results"_s);
    return rows(*answer.columns, *answer.results, answer.hasMore.value_or(false));
}
