/*
 * Turns the text of three kinds of PostHog monitor into requests, and the answers into result sets
 * of nullable text cells. A monitor's query is checked or parsed before run is called; run then
 * asks through the client it is given and builds rows whose cell order follows that monitor's
 * columns. Answers are decoded into private wire records, or field by field for an insight, and
 * then copied into the public structs. The monitors hold only their query, filters and moment, so
 * run is const and keeps nothing between calls. Failures leave as exceptions, except for the
 * unreadable fields that the insight decoder turns into empty ones.
 */
#include "Services/PostHog/PostHogMonitors.h"

#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

using namespace Qt::StringLiterals;

// Finds the first line that is neither blank nor a "--" comment and tests its leading word. The
// stored text is the whole trimmed query, comments included, so PostHog receives what the user
// wrote.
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
        // Collects leading letters only, so the word ends at the first space, digit or sign:
        // "select*" gives SELECT. Reading by code point keeps a letter outside the basic plane in
        // one piece, and i moves on only after next has passed the letter.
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
    // The word is still empty when the text holds nothing but comments, or when its first line
    // opens with a bracket; both are refused here.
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

// An empty cell stands for JSON null alone; an empty string stays an empty string. Lists and
// objects become compact JSON, so a nested value still fits in one cell.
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

// The strings in wire() are the JSON keys and must match PostHog's spelling. Both columns and
// results are optional so that run can tell a missing table from an empty one.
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
    // Two sets are needed: taken holds the names as PostHog sent them, used holds the names
    // already given out. For the columns a, a, a_2 the second a skips a_2, because the third
    // column owns it, and becomes a_3.
    QSet<QString> used;
    for (const QString &name : columns) {
        QString unique = name;
        // Setting unique back to name keeps the loop going, since name is in used by then. A name
        // seen for the first time never enters the loop and stays as it is.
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
        // Without this test a row shorter than the column list would be read past its end.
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
    // The answer is checked before the optionals are dereferenced below. An absent hasMore counts
    // as a complete table, while absent columns or results are an error rather than an empty
    // result.
    const auto answer = client.query<PostHogHogQLAnswer>(query(sql));
    if (!answer.columns || !answer.results)
        throw HTTPFetchError::unreadable(u"PostHog's answer has no columns or results"_s);
    return rows(*answer.columns, *answer.results, answer.hasMore.value_or(false));
}

// ---------------------------------------------------------------- insight threshold

namespace {

// One series as PostHog writes it. Its figure comes either as aggregated_value or as the data
// points with their labels, so every field is optional and Insight::reading chooses between them.
struct PostHogSeriesWire : Wire::Record<PostHogSeriesWire> {
    std::optional<QString> label;
    std::optional<QList<double>> data;
    std::optional<QStringList> labels;
    std::optional<double> aggregatedValue;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"label", &PostHogSeriesWire::label),
                            Wire::field(u"data", &PostHogSeriesWire::data),
                            Wire::field(u"labels", &PostHogSeriesWire::labels),
                            Wire::field(u"aggregated_value", &PostHogSeriesWire::aggregatedValue));
    }
};

// Runs one read and turns a QuenlarkError into an empty value; other exceptions pass through. T
// can't be deduced from a lambda, so callers must name it, as in postHogForgiving<QString>.
template <typename T>
std::optional<T> postHogForgiving(const std::function<std::optional<T>()> &read)
{
    try {
        return read();
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

bool postHogBlank(const std::optional<QString> &text)
{
    return !text || Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// Prefers the short ID and falls back on the numeric id written as text. Titles, links and error
// messages share this key, so they name the insight alike.
std::optional<QString> postHogInsightKey(const PostHogInsightThreshold::Insight &insight)
{
    if (insight.shortID)
        return insight.shortID;
    if (insight.id)
        return QString::number(*insight.id);
    return std::nullopt;
}

} // namespace

// Only a value that is not an object makes this throw. Past that check each field is read by
// itself, so a bad description, say, can't cost the monitor its number.
PostHogInsightThreshold::Insight PostHogInsightThreshold::Insight::decode(const JsonReader &reader)
{
    if (!reader.value().isObject())
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, reader.codingPath(),
                                u"Expected an object but found something else."_s);
    Insight insight;
    const auto text = [&](QStringView key) {
        return postHogForgiving<QString>([&] { return reader.member(key).optionalString(); });
    };
    insight.id = postHogForgiving<qint64>([&] { return reader.member(u"id").optionalInteger(); });
    insight.shortID = text(u"short_id");
    insight.name = text(u"name");
    insight.derivedName = text(u"derived_name");
    insight.description = text(u"description");
    insight.lastRefresh = text(u"last_refresh");
    // The result has a shape of its own for insights that are not trends, so a failed decode is
    // expected here. It leaves no series, and reading then reports notATrend.
    try {
        const JsonReader result = reader.member(u"result");
        if (!result.isNull()) {
            for (const PostHogSeriesWire &each : result.decodeList<PostHogSeriesWire>())
                insight.series.append(Series{each.label, each.data, each.labels, each.aggregatedValue});
        }
    } catch (const QuenlarkError &) {
        // Drops whatever was appended before the failure, so that series numbers never count
        // within a partial list.
        insight.series.clear();
    }
    return insight;
}

// Picks the series by its number, counted from 1, then takes the aggregated value if there is one
// and otherwise the last data point. Only the data point comes with a period.
PostHogInsightThreshold::Reading PostHogInsightThreshold::Insight::reading(qint64 number) const
{
    const QString named = postHogInsightKey(*this).value_or(QString());
    if (series.isEmpty())
        throw PostHogError::notATrend(named);
    // With two series, series:3 is refused here instead of indexing past the end.
    if (number > series.size())
        throw PostHogError::invalid(u"Insight "_s + named + u" has "_s + QString::number(series.size())
                                    + u" series; series:"_s + QString::number(number) + u" is not one of them."_s);
    // The number counts from 1 and the list from 0, so series:2 reads index 1. Anything below 1 is
    // raised to 1 and reads the first series.
    const Series &chosen = series[qsizetype(std::max<qint64>(number, 1) - 1)];
    if (chosen.aggregatedValue)
        return Reading{chosen.label, *chosen.aggregatedValue, std::nullopt};
    if (!chosen.data || chosen.data->isEmpty())
        throw PostHogError::notATrend(named);
    std::optional<QString> period;
    // The period is the last label, which belongs to the last point only because data and labels
    // run in parallel; their lengths are not compared.
    if (chosen.labels && !chosen.labels->isEmpty())
        period = chosen.labels->last();
    return Reading{chosen.label, chosen.data->last(), period};
}

// Tries the given name, then the derived name, then "Insight" with its key. Blank text counts as
// missing, so a name of spaces falls through to the next choice.
std::optional<QString> PostHogInsightThreshold::Insight::title() const
{
    if (!postHogBlank(name))
        return name;
    if (!postHogBlank(derivedName))
        return derivedName;
    if (const auto key = postHogInsightKey(*this))
        return u"Insight "_s + *key;
    return std::nullopt;
}

std::optional<QString> PostHogInsightThreshold::Insight::link(const PostHogPlace &place) const
{
    const auto key = postHogInsightKey(*this);
    if (!key)
        return std::nullopt;
    return place.page(u"insights/"_s + *key);
}

// The filters are parsed in the initialiser, then the two parts that run dereferences without a
// check are demanded here. A later change that lets either stay empty must also change run.
PostHogInsightThreshold::PostHogInsightThreshold(const QString &query) : filters(u"posthog.insight"_s, query)
{
    if (!filters.insight)
        throw PostHogError::invalid(
            u"Name the insight: insight: and its short ID, the part after /insights/ in its address."_s);
    if (!filters.threshold)
        throw PostHogError::invalid(u"Give one limit: above:1000 or below:10."_s);
}

// The order is a contract: run fills its row by position, and the provider's afterRun recognises
// these rows by this very list and reads the first two cells as ID and name.
const QList<ResultColumn> &PostHogInsightThreshold::columns()
{
    static const QList<ResultColumn> list{
        ResultColumn(u"INSIGHT"_s, u"text"_s),  ResultColumn(u"NAME"_s, u"text"_s),
        ResultColumn(u"SERIES"_s, u"text"_s),   ResultColumn(u"VALUE"_s, u"text"_s),
        ResultColumn(u"CONDITION"_s, u"text"_s), ResultColumn(u"PERIOD"_s, u"text"_s),
        ResultColumn(u"COMPUTED"_s, u"timestamp_ltz"_s), ResultColumn(u"URL"_s, u"text"_s)};
    return list;
}

// The blocking refresh asks PostHog to answer with a computed result, rather than whatever the
// cache holds, possibly nothing.
PostHogInsightThreshold::Insight PostHogInsightThreshold::fetch(const QString &shortID, const PostHogClient &client)
{
    return client.get<Insight>(u"insights/"_s + shortID, {{u"refresh"_s, u"blocking"_s}}, u"Insight "_s + shortID);
}

ResultSet PostHogInsightThreshold::run(const PostHogClient &client) const
{
    const Insight insight = fetch(*filters.insight, client);
    const Reading reading = insight.reading(filters.series);
    const double limit = *filters.threshold;
    // Both comparisons are strict, so a value of exactly 1000 crosses neither above:1000 nor
    // below:1000. Any comparison other than "above" is treated as below.
    const bool crossed = filters.comparison == u"above"_s ? reading.value > limit : reading.value < limit;
    ResultSet set;
    set.columns = columns();
    // The columns are set before this return, so an uncrossed limit gives a well-formed table with
    // no rows.
    if (!crossed)
        return set;
    // The cells follow columns() one by one. The ID from the answer is preferred, with the one
    // from the query as fallback, so the INSIGHT cell is filled even if short_id could not be
    // read.
    set.rows.append(ResultRow{insight.shortID.value_or(*filters.insight), insight.title(), reading.label,
                              JSONValue::numberText(reading.value),
                              filters.comparison + u' ' + JSONValue::numberText(limit), reading.period,
                              ISOTime::epoch(insight.lastRefresh), insight.link(client.place)});
    return set;
}

// ---------------------------------------------------------------- exceptions

namespace {

struct PostHogAggregationsWire : Wire::Record<PostHogAggregationsWire> {
    std::optional<double> occurrences;
    std::optional<double> users;
    std::optional<double> sessions;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"occurrences", &PostHogAggregationsWire::occurrences),
                            Wire::field(u"users", &PostHogAggregationsWire::users),
                            Wire::field(u"sessions", &PostHogAggregationsWire::sessions));
    }
};

struct PostHogEventWire : Wire::Record<PostHogEventWire> {
    std::optional<QString> timestamp;
    std::optional<QString> properties;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"timestamp", &PostHogEventWire::timestamp),
                            Wire::field(u"properties", &PostHogEventWire::properties));
    }
};

// The id alone is not optional, since the row is identified by it and its link is built from it.
// Issue keys are in snake case, while hasMore around them is in camel case.
struct PostHogIssueWire : Wire::Record<PostHogIssueWire> {
    QString id;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> status;
    std::optional<QString> firstSeen;
    std::optional<QString> lastSeen;
    std::optional<QString> library;
    std::optional<PostHogAggregationsWire> aggregations;
    std::optional<PostHogEventWire> lastEvent;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PostHogIssueWire::id), Wire::field(u"name", &PostHogIssueWire::name),
                            Wire::field(u"description", &PostHogIssueWire::description),
                            Wire::field(u"status", &PostHogIssueWire::status),
                            Wire::field(u"first_seen", &PostHogIssueWire::firstSeen),
                            Wire::field(u"last_seen", &PostHogIssueWire::lastSeen),
                            Wire::field(u"library", &PostHogIssueWire::library),
                            Wire::field(u"aggregations", &PostHogIssueWire::aggregations),
                            Wire::field(u"last_event", &PostHogIssueWire::lastEvent));
    }
};

struct PostHogIssuesWire : Wire::Record<PostHogIssuesWire> {
    QList<PostHogIssueWire> results;
    std::optional<bool> hasMore;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"results", &PostHogIssuesWire::results),
                            Wire::field(u"hasMore", &PostHogIssuesWire::hasMore));
    }
};

// Turns the lookback word into seconds: 6h is 6 * 3600 = 21600. Everything not listed, 24h
// included, falls through to one day, so a new word must be added here or it counts as 24 hours.
qint64 postHogLookbackSeconds(const QString &lookback)
{
    if (lookback == u"1h"_s)
        return 3600;
    if (lookback == u"6h"_s)
        return 21600;
    if (lookback == u"7d"_s)
        return 604800;
    return 86400;
}

// Keeps an absent figure as an empty cell, so that it can't be mistaken for a count of 0.
ResultCell postHogFigure(const std::optional<double> &value)
{
    if (!value)
        return std::nullopt;
    return JSONValue::numberText(*value);
}

} // namespace

const QList<ResultColumn> &PostHogExceptions::columns()
{
    static const QList<ResultColumn> list{
        ResultColumn(u"ISSUE_ID"_s, u"text"_s),   ResultColumn(u"NAME"_s, u"text"_s),
        ResultColumn(u"DESCRIPTION"_s, u"text"_s), ResultColumn(u"STATUS"_s, u"text"_s),
        ResultColumn(u"FIRST_SEEN"_s, u"timestamp_ltz"_s), ResultColumn(u"LAST_SEEN"_s, u"timestamp_ltz"_s),
        ResultColumn(u"OCCURRENCES"_s, u"text"_s), ResultColumn(u"USERS"_s, u"text"_s),
        ResultColumn(u"LIBRARY"_s, u"text"_s),     ResultColumn(u"URL"_s, u"text"_s)};
    return list;
}

// Builds both forms of the request. The issue ID and the last event are written only when asked
// for, so the monitor's own request carries neither key.
JSONValue PostHogExceptions::query(const QString &from, const QString &status, qint64 limit,
                                   const std::optional<QString> &issueID, bool withLastEvent)
{
    JSONObject range;
    range.insert(u"date_from"_s, JSONValue::fromString(from));
    JSONObject object;
    object.insert(u"kind"_s, JSONValue::fromString(u"ErrorTrackingQuery"_s));
    object.insert(u"dateRange"_s, JSONValue::fromObject(range));
    // Newest first matters: run takes one dropped issue as a sign that the issues after it are
    // older still.
    object.insert(u"orderBy"_s, JSONValue::fromString(u"first_seen"_s));
    object.insert(u"orderDirection"_s, JSONValue::fromString(u"DESC"_s));
    object.insert(u"status"_s, JSONValue::fromString(status));
    object.insert(u"limit"_s, JSONValue::fromInteger(limit));
    object.insert(u"volumeResolution"_s, JSONValue::fromInteger(0));
    object.insert(u"withAggregations"_s, JSONValue::fromBool(true));
    if (issueID)
        object.insert(u"issueId"_s, JSONValue::fromString(*issueID));
    if (withLastEvent)
        object.insert(u"withLastEvent"_s, JSONValue::fromBool(true));
    return JSONValue::fromObject(object);
}

// Flattens the nested wire records into Issue. The two has flags keep the difference between an
// object that was absent and one that came with empty fields.
PostHogExceptions::Answer PostHogExceptions::ask(const JSONValue &query, const PostHogClient &client)
{
    const auto wire = client.query<PostHogIssuesWire>(query);
    Answer answer;
    answer.hasMore = wire.hasMore;
    for (const PostHogIssueWire &each : wire.results) {
        Issue issue{each.id, each.name, each.description, each.status, each.firstSeen, each.lastSeen, each.library};
        if (each.aggregations) {
            issue.hasAggregations = true;
            issue.occurrences = each.aggregations->occurrences;
            issue.users = each.aggregations->users;
            issue.sessions = each.aggregations->sessions;
        }
        if (each.lastEvent) {
            issue.hasLastEvent = true;
            issue.eventTimestamp = each.lastEvent->timestamp;
            issue.eventProperties = each.lastEvent->properties;
        }
        answer.results.append(issue);
    }
    return answer;
}

// Cells are placed by position and must stay in the order of columns(). The session count and the
// last event are carried by Issue but have no column here.
ResultRow PostHogExceptions::row(const Issue &issue, const PostHogPlace &place)
{
    return ResultRow{issue.id,
                     issue.name,
                     issue.description,
                     issue.status,
                     ISOTime::epoch(issue.firstSeen),
                     ISOTime::epoch(issue.lastSeen),
                     postHogFigure(issue.occurrences),
                     postHogFigure(issue.users),
                     issue.library,
                     place.page(u"error_tracking/"_s + issue.id)};
}

// Asks for at most 100 issues in the range, then keeps those whose first sighting is in it. An
// issue with a missing or unreadable first_seen is dropped, since it can't be shown to be new.
ResultSet PostHogExceptions::run(const PostHogClient &client) const
{
    // Counted back from the moment given to the constructor, not from the clock at the time of the
    // call. With now at 12:00 and lookback 6h the start is 06:00, and an issue first seen at
    // exactly 06:00 is kept.
    const QDateTime start = now.addSecs(-postHogLookbackSeconds(filters.lookback));
    const Answer answer = ask(query(u"-"_s + filters.lookback, filters.status, 100), client);
    ResultSet set;
    set.columns = columns();
    for (const Issue &issue : answer.results) {
        const auto first = ISOTime::date(issue.firstSeen, false);
        if (first && *first >= start)
            set.rows.append(row(issue, client.place));
    }
    // More issues on the server matter only if everything received was kept. If 100 came and 60
    // passed, the rest are older than the start and nothing new is lost; if all 100 passed,
    // further new ones may follow.
    set.isTruncated = answer.hasMore.value_or(false) && set.rows.size() == answer.results.size();
    return set;
}
