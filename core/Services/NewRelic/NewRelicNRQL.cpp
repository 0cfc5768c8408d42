#include "Services/NewRelic/NewRelicNRQL.h"

#include "Support/Text.h"

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

NewRelicNRQL::NewRelicNRQL(const QString &text)
{
    QStringList kept;
    for (const QString &line : Text::splitLines(text)) {
        if (line.isEmpty() || Text::trimmedSpacesAndTabs(line).startsWith(u"--"_s))
            continue;
        kept.append(line);
    }
    const QString joined = Text::trimmedSpacesAndTabs(kept.join(u' '));
    if (joined.isEmpty())
        throw NewRelicError::invalid(u"Write the NRQL to run, like SELECT count(*) FROM Transaction."_s);
    qsizetype end = 0;
    while (end < joined.size() && !Text::isWhiteSpace(joined[end].unicode()))
        ++end;
    const QString first = joined.left(end).toUpper();
    if (first != u"SELECT"_s && first != u"FROM"_s)
        throw NewRelicError::invalid(u"An NRQL query starts with SELECT or FROM."_s);
    nrql = joined;
}

QString NewRelicNRQL::document(qint64 account)
{
    return u"query QuenlarkNRQL($nrql: Nrql!) {\n  actor { nrql(accounts: ["_s + QString::number(account)
           + u"], query: $nrql, timeout: 25) { results } }\n}"_s;
}

namespace {

// The divisor that makes a time key's numbers epoch seconds.
std::optional<double> newRelicTimeDivisor(const QString &name)
{
    if (name == u"timestamp"_s)
        return 1000;
    if (name == u"beginTimeSeconds"_s || name == u"endTimeSeconds"_s)
        return 1;
    return std::nullopt;
}

ResultCell newRelicCell(const JSONValue *value, bool isTime, const std::optional<double> &divisor)
{
    if (!value || value->isNull())
        return std::nullopt;
    if (value->isBool())
        return value->boolValue() ? u"true"_s : u"false"_s;
    if (value->isString())
        return value->stringValue();
    if (value->isArray() || value->isObject())
        return value->serialized(JSONFormat::compact);
    const QString &source = value->numberValue();
    if (!isTime || !divisor)
        return source;
    const QByteArray bytes = source.toLatin1();
    double number = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), number);
    if (error != std::errc() || end != bytes.constData() + bytes.size())
        return source;
    const double seconds = std::trunc(number / *divisor);
    // A time far beyond any real one keeps the number as sent rather than
    // wrapping into a wrong date.
    if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 || seconds < -9223372036854775808.0)
        return source;
    return QString::number(static_cast<qint64>(seconds));
}

struct NewRelicNRQLReply : Wire::Record<NewRelicNRQLReply> {
    std::optional<JSONValue> results;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field({u"actor", u"nrql", u"results"}, &NewRelicNRQLReply::results));
    }
};

} // namespace

ResultSet NewRelicNRQL::rows(const QList<JSONObject> &objects)
{
    bool hasFacet = false;
    QSet<QString> seen;
    QStringList names;
    for (const JSONObject &object : objects) {
        for (const JSONMember &member : object) {
            if (member.name == u"facet"_s) {
                hasFacet = true;
                continue;
            }
            if (!seen.contains(member.name)) {
                seen.insert(member.name);
                names.append(member.name);
            }
        }
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return Text::compareScalars(a, b) < 0; });
    if (hasFacet)
        names.prepend(u"facet"_s);
    ResultSet set;
    QList<bool> isTime;
    QList<std::optional<double>> divisors;
    for (const QString &name : names) {
        bool any = false, allNumbers = true;
        for (const JSONObject &object : objects) {
            const JSONValue *value = object.find(name);
            if (!value || value->isNull())
                continue;
            any = true;
            allNumbers = allNumbers && value->isNumber();
        }
        const bool numeric = any && allNumbers;
        const auto divisor = newRelicTimeDivisor(name);
        const QString type = divisor ? (numeric ? u"timestamp_ltz"_s : u"text"_s) : (numeric ? u"real"_s : u"text"_s);
        set.columns.append(ResultColumn(name, type));
        isTime.append(type == u"timestamp_ltz"_s);
        divisors.append(divisor);
    }
    for (const JSONObject &object : objects) {
        ResultRow row;
        row.reserve(names.size());
        for (qsizetype i = 0; i < names.size(); ++i)
            row.append(newRelicCell(object.find(names[i]), isTime[i], divisors[i]));
        set.rows.append(row);
    }
    return set;
}

ResultSet NewRelicNRQL::run(const NewRelicClient &client, qint64 account) const
{
    JSONObject variables;
    variables.insert(u"nrql"_s, JSONValue::fromString(nrql));
    const auto reply = client.query<NewRelicNRQLReply>(document(account), variables, std::nullopt);
    // Only a list is an answer: a null or an object in its place would read
    // as "no rows" and re-baseline the monitor, so it fails instead.
    if (!reply.results || !reply.results->isArray())
        throw NewRelicError::refused({});
    QList<JSONObject> objects;
    for (const JSONValue &each : reply.results->arrayValue()) {
        if (each.isObject())
            objects.append(each.objectValue());
    }
    return rows(objects);
}
