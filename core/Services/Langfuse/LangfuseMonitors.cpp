/*
 * Turns the text of a monitor into checked filters, sends them to Langfuse's observations, metrics
 * or scores API, and shapes the answer into table rows. A LangfuseQuery describes one kind: its
 * keys, its defaults and the check for what must be given. LangfuseFilters parses by that
 * description, and required() is a separate call to make before the filters are used. Errors and
 * scores read one page and report a cursor as truncation, while the metrics compare figures with
 * the limit here. Columns and row builders must keep the same order, because cells are matched by
 * position and detail items read the link from the last one.
 */
#include "Services/Langfuse/LangfuseMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- filters

const QStringList &LangfuseFilters::lookbacks()
{
    // Has no "today", unlike windows(): a lookback goes straight to TimeWindow::seconds and needs
    // a fixed length.
    static const QStringList list{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return list;
}
const QStringList &LangfuseFilters::windows()
{
    // "today" has no fixed length, so LangfuseMetric::windowStart handles it before any conversion
    // to seconds. A further word of that sort would need its own case there.
    static const QStringList list{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s, u"today"_s};
    return list;
}
const QStringList &LangfuseFilters::levels()
{
    // Two choices, but not two exclusive ones: "warning" also brings in errors, as
    // LangfuseErrors::conditions shows.
    static const QStringList list{u"error"_s, u"warning"_s};
    return list;
}
const QStringList &LangfuseFilters::costGroups()
{
    // "project" means no grouping and has no case in LangfuseMetric::dimension. Any other word
    // added here needs one, or it would silently act like "project".
    static const QStringList list{u"project"_s, u"model"_s, u"trace"_s};
    return list;
}
const QStringList &LangfuseFilters::latencyGroups()
{
    static const QStringList list{u"project"_s, u"model"_s, u"name"_s, u"trace"_s};
    return list;
}
const QStringList &LangfuseFilters::types()
{
    // "any" stands for no condition on the type. The other words are sent in upper case, so they
    // must match the API's own names apart from case.
    static const QStringList list{u"generation"_s, u"span"_s, u"any"_s};
    return list;
}
const QStringList &LangfuseFilters::allSources()
{
    // Written in lower case for the query and raised to upper case by LangfuseScores::parameters.
    static const QStringList list{u"api"_s, u"eval"_s, u"annotation"_s};
    return list;
}

// Reads a text that is a number from its first character to its last and gives no value for
// anything else. It serves the query language, saved cells and answers alike, so a change here
// shifts all of them.
std::optional<double> LangfuseFilters::number(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // strtod skips leading whitespace on its own, so " 5" would pass unless it is refused here.
    // Trailing whitespace needs no such test, as it fails the check on the end pointer.
    const char16_t first = text.front().unicode();
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r'
        || first == 0)
        return std::nullopt;
    // strtod in the C locale accepts what the query language always took
    // ("+1", "0x10", "1e3"); the user's own locale never decides the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // The end must be reached, so "50usd", where parsing stops after 50, is refused, and so is
    // "abc", where it never starts. The second test drops "nan", "inf" and overflow such as
    // "1e999".
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// Splits at commas and drops empty parts, so "a,,b" gives a and b. An absent key gives an empty
// list, which the request builders read as no condition.
QStringList langfuseList(const std::optional<QString> &value)
{
    return value ? value->split(u',', Qt::SkipEmptyParts) : QStringList();
}

// One lower-cased value of a fixed list, or the sentence naming the list.
std::optional<QString> langfuseOne(const KeyValueFilters &words, const QString &key, const QStringList &allowed)
{
    const auto value = words.first(key);
    if (!value)
        return std::nullopt;
    const QString lower = value->toLower();
    if (!allowed.contains(lower))
        throw LangfuseError::invalid(key + u':' + lower + u" is not one of "_s + KeyValueFilters::list(allowed) + u"."_s);
    return lower;
}

// Reads a duration in seconds with an optional unit: "1500ms" gives 1.5, and both "10s" and "10"
// give 10. Upper-case units work too.
std::optional<double> langfuseSeconds(const QString &text)
{
    const QString lower = text.toLower();
    // Must come before the test for "s", since "1500ms" ends with that as well and would be cut to
    // "1500m", which is no number.
    if (lower.endsWith(u"ms"_s)) {
        const auto value = LangfuseFilters::number(lower.chopped(2));
        return value ? std::optional(*value / 1000) : std::nullopt;
    }
    if (lower.endsWith(u's'))
        return LangfuseFilters::number(lower.chopped(1));
    return LangfuseFilters::number(lower);
}

} // namespace

// Looks up the description by kind name and passes it to the constructor below, where all the work
// is done.
LangfuseFilters::LangfuseFilters(const QString &kind, const QString &body)
    : LangfuseFilters(LangfuseQuery::of(kind), body)
{
}

// Parses the body against the keys of this kind, then fills the members one by one and throws on
// the first value that does not fit. It does not check that needed keys are present; required()
// does that.
LangfuseFilters::LangfuseFilters(const LangfuseQuery &query, const QString &body)
{
    const auto words = KeyValueFilters::parse<LangfuseError>(body, query.keys, {}, {}, query.example);
    // The defaults of the kind go in first, so that a key in the text can replace them below.
    lookback = query.lookback;
    window = query.window;
    if (const auto value = langfuseOne(words, u"lookback"_s, lookbacks()))
        lookback = *value;
    if (const auto value = langfuseOne(words, u"window"_s, windows()))
        window = *value;
    const QStringList levelItems = words.items(u"level"_s, levels());
    if (!levelItems.isEmpty())
        level = levelItems.first();
    // The list above would quietly keep its first entry, so the raw value is checked for a comma
    // and "level:error,warning" is refused instead.
    if (words.first(u"level"_s).value_or(QString()).contains(u','))
        throw LangfuseError::invalid(u"level: takes one of error or warning."_s);
    if (const auto value = langfuseOne(words, u"per"_s, query.groups()))
        per = *value;
    if (const auto value = langfuseOne(words, u"type"_s, types()))
        type = *value;
    sources = words.items(u"source"_s, allSources());
    models = langfuseList(words.first(u"model"_s));
    names = langfuseList(words.first(u"name"_s));
    traces = langfuseList(words.first(u"trace"_s));
    environments = langfuseList(words.first(u"environment"_s));
    values = langfuseList(words.first(u"value"_s));
    // The name in the text wins over the kind's own. Feedback brings a default, "user-feedback",
    // while scores have none and are caught by their required check.
    score = words.first(u"score"_s);
    if (!score)
        score = query.score;
    if (const auto above = words.first(u"above"_s)) {
        // The same key holds seconds for latency and dollars for cost. Both land in threshold, so
        // code that reads it has to know the measure.
        if (query.aboveInSeconds) {
            const auto seconds = langfuseSeconds(*above);
            // Zero is allowed and then matches any positive latency. A negative limit is refused.
            if (!seconds || *seconds < 0)
                throw LangfuseError::invalid(u"above:"_s + *above
                                             + u" is not a number of seconds, like above:10 or above:1500ms."_s);
            threshold = seconds;
        } else {
            // One leading dollar sign is optional: "$50" and "50" give the same limit.
            const auto dollars = number(above->startsWith(u'$') ? above->mid(1) : *above);
            if (!dollars || *dollars < 0)
                throw LangfuseError::invalid(u"above:"_s + *above + u" is not a number of dollars, like above:50."_s);
            threshold = dollars;
        }
    }
    // Shares threshold with above. Unlike there, negative numbers are accepted, since a score may
    // lie below zero.
    if (const auto below = words.first(u"below"_s)) {
        const auto value = number(*below);
        if (!value)
            throw LangfuseError::invalid(u"below:"_s + *below + u" is not a number."_s);
        threshold = value;
    }
    // The scores request carries one data type for all its values, so "value:0,bad" cannot be
    // asked at once and is refused here.
    if (query.valuesOfOneType && !values.isEmpty() && !dataType(values))
        throw LangfuseError::invalid(u"value:"_s + values.join(u',')
                                     + u" mixes kinds of value: give numbers, true or false, or categories."_s);
}

void LangfuseFilters::required(const QString &kind) const
{
    required(LangfuseQuery::of(kind));
}

// Runs the check of the kind for values without a sensible default. Kinds without such a check,
// like errors, pass with any text that parsed.
void LangfuseFilters::required(const LangfuseQuery &query) const
{
    if (query.required)
        query.required(*this);
}

namespace {

// The later code reads a missing limit as 0, which would report any cost at all. This check keeps
// such a query from getting that far.
void langfuseCostRequired(const LangfuseFilters &filters)
{
    if (!filters.threshold)
        throw LangfuseError::invalid(u"Give the limit in dollars: above:50."_s);
}

// Same rule as for cost, with the unit named in seconds because that is what above means for this
// kind.
void langfuseLatencyRequired(const LangfuseFilters &filters)
{
    if (!filters.threshold)
        throw LangfuseError::invalid(u"Give the limit in seconds: above:10."_s);
}

// Asks for the name before the limit, so a query that lacks both is told about the name first.
void langfuseScoresRequired(const LangfuseFilters &filters)
{
    if (!filters.score)
        throw LangfuseError::invalid(u"Name the score: score: and its name, like score:helpfulness."_s);
    if (!filters.threshold)
        throw LangfuseError::invalid(u"Give the limit: below:0.5."_s);
}

// Checks the values alone, because the score name already has a default for this kind.
void langfuseFeedbackRequired(const LangfuseFilters &filters)
{
    if (filters.values.isEmpty())
        throw LangfuseError::invalid(u"Give the values that are negative: value:0, value:false or value:bad."_s);
}

} // namespace

// Needs no required check: a query without any text is valid and looks at errors of the last hour.
const LangfuseQuery &LangfuseQueries::errors()
{
    static const LangfuseQuery query{
        .kind = u"langfuse.errors"_s,
        .keys = {u"lookback"_s, u"level"_s, u"model"_s, u"name"_s, u"trace"_s, u"environment"_s},
        .lookback = u"1h"_s};
    return query;
}

// Offers no type or name key, and its groups leave out "name". The limit is read as dollars
// because aboveInSeconds is not set.
const LangfuseQuery &LangfuseQueries::cost()
{
    static const LangfuseQuery query{
        .kind = u"langfuse.cost"_s,
        .keys = {u"window"_s, u"above"_s, u"per"_s, u"model"_s, u"trace"_s, u"environment"_s},
        .example = u"above:50"_s,
        .groups = &LangfuseFilters::costGroups,
        .required = langfuseCostRequired};
    return query;
}

// aboveInSeconds makes the filters accept units, as in "above:1500ms". The default window of one
// hour is set here and replaces the one of the description.
const LangfuseQuery &LangfuseQueries::latency()
{
    static const LangfuseQuery query{
        .kind = u"langfuse.latency"_s,
        .keys = {u"window"_s, u"above"_s, u"per"_s, u"type"_s, u"model"_s, u"name"_s, u"trace"_s, u"environment"_s},
        .example = u"above:10"_s,
        .window = u"1h"_s,
        .aboveInSeconds = true,
        .required = langfuseLatencyRequired};
    return query;
}

// Uses below where cost and latency use above. Both fill the same threshold, and just one of the
// keys exists in any of these kinds.
const LangfuseQuery &LangfuseQueries::scores()
{
    static const LangfuseQuery query{
        .kind = u"langfuse.scores"_s,
        .keys = {u"score"_s, u"below"_s, u"lookback"_s, u"source"_s, u"environment"_s},
        .example = u"score:helpfulness"_s,
        .required = langfuseScoresRequired};
    return query;
}

// Finds scores by listed values instead of a limit. valuesOfOneType turns on the check that the
// values do not mix numbers, booleans and words.
const LangfuseQuery &LangfuseQueries::feedback()
{
    static const LangfuseQuery query{.kind = u"langfuse.feedback"_s,
                                     .keys = {u"score"_s, u"value"_s, u"lookback"_s, u"environment"_s},
                                     .example = u"value:0"_s,
                                     .score = u"user-feedback"_s,
                                     .valuesOfOneType = true,
                                     .required = langfuseFeedbackRequired};
    return query;
}

// Finds a description by its kind name among those listed here. A new kind has to join this list,
// or it cannot be built from its name.
const LangfuseQuery &LangfuseQuery::of(const QString &kind)
{
    using namespace LangfuseQueries;
    return KindQueries::of<LangfuseError>({&errors(), &cost(), &latency(), &scores(), &feedback()}, kind);
}

// Gives the one data type that fits all values: "true,FALSE" is BOOLEAN, "0,1" is NUMERIC and
// "bad,poor" is CATEGORICAL. A mix such as "0,false" has no value, and neither does an empty list,
// so callers test for emptiness separately.
std::optional<QString> LangfuseFilters::dataType(const QStringList &values)
{
    std::optional<QString> kind;
    for (const QString &value : values) {
        const QString lower = value.toLower();
        // The ternary tests whether number() gave a value, not the value itself, so 0 counts as
        // numeric.
        const QString each = lower == u"true"_s || lower == u"false"_s ? u"BOOLEAN"_s
                             : number(value)                          ? u"NUMERIC"_s
                                                                      : u"CATEGORICAL"_s;
        if (kind && *kind != each)
            return std::nullopt;
        kind = each;
    }
    return kind;
}

QString LangfuseFilters::dollars(double amount)
{
    char buffer[400];
    // Amounts under a cent would all read "$0.00", so they get four digits, as in "$0.0042".
    // Exactly zero keeps two.
    const int digits = amount != 0 && std::fabs(amount) < 0.01 ? 4 : 2;
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, digits);
    return u"$"_s + (error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : JSONValue::numberText(amount));
}

// Below one second the text is in whole milliseconds, from there on in seconds with one digit:
// 0.25 gives "250ms", 12.34 gives "12.3s" and 2 gives "2s".
QString LangfuseFilters::latency(double seconds)
{
    if (!std::isfinite(seconds))
        return JSONValue::numberText(seconds) + u"s"_s;
    if (seconds < 1) {
        const double ms = std::round(seconds * 1000);
        // A cast to qint64 is undefined for values outside its range, which ends near 9.22e18.
        // Since seconds is below 1 here, just huge negative numbers can get this far.
        if (std::fabs(ms) >= 9.2e18)
            return JSONValue::numberText(ms) + u"ms"_s;
        return QString::number(static_cast<qint64>(ms)) + u"ms"_s;
    }
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : JSONValue::numberText(seconds);
    // A whole number of seconds loses its ".0", so a limit of 10 reads "10s".
    if (text.endsWith(u".0"_s))
        text.chop(2);
    return text + u"s"_s;
}

// ---------------------------------------------------------------- conditions

LangfuseCondition LangfuseCondition::options(const QString &column, const QStringList &texts)
{
    // Matches a column against a list of texts. The last member is false, so the value is written
    // as a JSON array even when it holds one entry.
    return LangfuseCondition{u"stringOptions"_s, column, u"any of"_s, texts, false};
}

JSONValue LangfuseCondition::toJSON() const
{
    JSONObject object;
    object.insert(u"type"_s, JSONValue::fromString(type));
    object.insert(u"column"_s, JSONValue::fromString(column));
    object.insert(u"operator"_s, JSONValue::fromString(op));
    // Comparisons such as "=" and ">=" take one string, list operators take an array. value(0)
    // gives an empty string when the list has no entry, where indexing would be out of range.
    if (single) {
        object.insert(u"value"_s, JSONValue::fromString(texts.value(0)));
    } else {
        JSONValue::Array list;
        for (const QString &text : texts)
            list.append(JSONValue::fromString(text));
        object.insert(u"value"_s, JSONValue::fromArray(list));
    }
    return JSONValue::fromObject(object);
}

// Writes the conditions as one compact array for the filter parameter. No conditions give "[]".
QString LangfuseCondition::json(const QList<LangfuseCondition> &conditions)
{
    JSONValue::Array list;
    for (const LangfuseCondition &condition : conditions)
        list.append(condition.toJSON());
    return JSONValue::fromArray(list).serialized(JSONFormat::compact);
}

// ---------------------------------------------------------------- errors

namespace {

// Trims the text for a cell and leaves the cell empty if nothing remains, so a blank name looks
// the same as a missing one.
ResultCell langfuseTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(*text);
    return trimmed.isEmpty() ? ResultCell() : ResultCell(trimmed);
}

// Writes the plain number without a unit. Detail items parse this cell again, and a "$" or "s"
// would make them drop it.
ResultCell langfuseNumber(const std::optional<double> &value)
{
    return value ? ResultCell(JSONValue::numberText(*value)) : std::nullopt;
}

// The cursor sits inside the meta object of the answer. Its presence alone matters: it tells that
// more rows exist.
struct LangfuseObservationsPage : Wire::Record<LangfuseObservationsPage> {
    QList<LangfuseObservation> data;
    std::optional<QString> cursor;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"data", &LangfuseObservationsPage::data),
                            Wire::field({u"meta", u"cursor"}, &LangfuseObservationsPage::cursor));
    }
};

} // namespace

// The order here must match the cells of row() one for one. URL stays last, because the live error
// item takes its link from the last cell.
const QList<ResultColumn> &LangfuseErrors::columns()
{
    static const QList<ResultColumn> list = [] {
        QList<ResultColumn> made;
        for (const char16_t *name : {u"ID", u"TRACE_ID", u"TRACE", u"NAME", u"TYPE", u"LEVEL", u"MODEL", u"MESSAGE",
                                     u"ENVIRONMENT", u"STARTED", u"LATENCY", u"COST", u"USER", u"URL"}) {
            const QString column = QString::fromUtf16(name);
            // STARTED is the one time column, and row() fills it through ISOTime::epoch. The
            // others are text, including latency and cost.
            made.append(ResultColumn(column, column == u"STARTED"_s ? u"timestamp_ltz"_s : u"text"_s));
        }
        return made;
    }();
    return list;
}

// Builds the conditions for the request: the levels, the start of the lookback and one condition
// for each filter that was given.
QList<LangfuseCondition> LangfuseErrors::conditions() const
{
    QList<LangfuseCondition> list;
    // "warning" means warnings and worse, so errors are asked for as well. Anything else asks for
    // errors alone.
    list.append(LangfuseCondition::options(u"level"_s, filters.level == u"warning"_s
                                                           ? QStringList{u"ERROR"_s, u"WARNING"_s}
                                                           : QStringList{u"ERROR"_s}));
    // Counts back from the fixed now and not from the clock, so at 12:00 a lookback of "1h" starts
    // at 11:00 however long the request takes.
    const QDateTime start = now.addSecs(-qint64(TimeWindow::seconds(filters.lookback)));
    list.append(LangfuseCondition{u"datetime"_s, u"startTime"_s, u">="_s, {ISOTime::text(start, true)}, true});
    const std::pair<QString, QStringList> lists[] = {{u"model"_s, filters.models},
                                                     {u"name"_s, filters.names},
                                                     {u"traceName"_s, filters.traces},
                                                     {u"environment"_s, filters.environments}};
    for (const auto &[column, texts] : lists) {
        // An empty list means the filter was not given. It must not be sent, since "any of" with
        // no entries would not mean everything.
        if (!texts.isEmpty())
            list.append(LangfuseCondition::options(column, texts));
    }
    return list;
}

// Gives the 14 cells in the order of columns(). It is also used for a single live observation, to
// get the same link as the table.
ResultRow LangfuseErrors::row(const LangfuseObservation &o, const LangfusePlace &place)
{
    std::optional<QString> url;
    // The link leads to a trace page, so an observation without a trace id has none.
    if (o.traceId)
        url = place.trace(*o.traceId, o.projectId, o.id);
    return {o.id,
            o.traceId,
            langfuseTrimmed(o.traceName),
            langfuseTrimmed(o.name),
            o.type,
            o.level,
            langfuseTrimmed(o.model),
            langfuseTrimmed(o.statusMessage),
            langfuseTrimmed(o.environment),
            ISOTime::epoch(o.startTime),
            langfuseNumber(o.latency),
            langfuseNumber(o.totalCost),
            langfuseTrimmed(o.userId),
            url};
}

// Fetches one page of at most 100 observations and turns them all into rows. The filtering has
// been left to the API through conditions().
ResultSet LangfuseErrors::run(const LangfuseClient &client) const
{
    const auto page = client.get<LangfuseObservationsPage>(
        u"v2/observations"_s,
        {{u"fields"_s, u"core,basic,model,usage,metrics,trace_context"_s},
         {u"limit"_s, u"100"_s},
         {u"filter"_s, LangfuseCondition::json(conditions())}},
        u"The Observations API v2 (a self-hosted Langfuse may be too old for it)"_s);
    ResultSet result;
    result.columns = columns();
    for (const LangfuseObservation &observation : page.data)
        result.rows.append(row(observation, client.place));
    // The next page is not fetched. A cursor marks the result as cut short, so the rows are not
    // taken for the full set.
    result.isTruncated = page.cursor.has_value();
    return result;
}

// ---------------------------------------------------------------- metrics

namespace {

// Entries stay raw JSON because their keys depend on the query: "sum_totalCost" or "p95_latency",
// plus the field of the grouping.
struct LangfuseMetricAnswer : Wire::Record<LangfuseMetricAnswer> {
    QList<JSONValue> data;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &LangfuseMetricAnswer::data)); }
};

JSONValue langfuseText(const QString &text) { return JSONValue::fromString(text); }

} // namespace

// The order must match the cells that rows() appends. QUERY keeps the text of the monitor, from
// which the live crossing item is rebuilt.
const QList<ResultColumn> &LangfuseMetric::columns()
{
    static const QList<ResultColumn> list = [] {
        QList<ResultColumn> made;
        for (const char16_t *name : {u"SCOPE", u"GROUP", u"VALUE", u"SHOWN", u"CONDITION", u"WINDOW", u"CALLS",
                                     u"FROM", u"TO", u"QUERY", u"URL"}) {
            const QString column = QString::fromUtf16(name);
            made.append(ResultColumn(column, column == u"FROM"_s || column == u"TO"_s ? u"timestamp_ltz"_s : u"text"_s));
        }
        return made;
    }();
    return list;
}

// Translates the word after per into the field name of the API. No value means no grouping: the
// answer is then one figure for the whole project, and rows() names it after the project.
std::optional<QString> LangfuseMetric::dimension() const
{
    if (filters.per == u"model"_s)
        return u"providedModelName"_s;
    if (filters.per == u"trace"_s)
        return u"traceName"_s;
    if (filters.per == u"name"_s)
        return u"name"_s;
    return std::nullopt;
}

// For "today" the window starts at midnight in the user's time zone, converted to UTC, so at 09:30
// it usually spans nine and a half hours. Other windows count back from now by their length.
QDateTime LangfuseMetric::windowStart() const
{
    if (filters.window == u"today"_s)
        return QDateTime(now.toLocalTime().date(), QTime(0, 0)).toUTC();
    return now.addSecs(-qint64(TimeWindow::seconds(filters.window)));
}

// Builds the request for the metrics API. The limit is not part of it, so the answer holds every
// group up to the row limit and rows() does the comparing.
JSONValue LangfuseMetric::query() const
{
    JSONObject object;
    object.insert(u"view"_s, langfuseText(u"observations"_s));
    JSONValue::Array dimensions;
    if (const auto field = dimension()) {
        JSONObject one;
        one.insert(u"field"_s, langfuseText(*field));
        dimensions.append(JSONValue::fromObject(one));
    }
    object.insert(u"dimensions"_s, JSONValue::fromArray(dimensions));
    // The answer names each figure by aggregation and measure, so sum of totalCost comes back as
    // "sum_totalCost". figure() and rows() look for these names, and a change here has to be made
    // there too.
    const auto metric = [](const QString &measure, const QString &aggregation) {
        JSONObject one;
        one.insert(u"measure"_s, langfuseText(measure));
        one.insert(u"aggregation"_s, langfuseText(aggregation));
        return JSONValue::fromObject(one);
    };
    object.insert(u"metrics"_s, JSONValue::fromArray({measure == Measure::cost ? metric(u"totalCost"_s, u"sum"_s)
                                                                                 : metric(u"latency"_s, u"p95"_s),
                                                      metric(u"count"_s, u"count"_s)}));
    JSONValue::Array conditions;
    // Applies to latency alone, as the cost monitor has no type key. "generation" is sent as
    // "GENERATION".
    if (measure == Measure::latency && filters.type != u"any"_s)
        conditions.append(LangfuseCondition::options(u"type"_s, {filters.type.toUpper()}).toJSON());
    const std::pair<QString, QStringList> lists[] = {{u"providedModelName"_s, filters.models},
                                                     {u"name"_s, filters.names},
                                                     {u"traceName"_s, filters.traces},
                                                     {u"environment"_s, filters.environments}};
    for (const auto &[column, texts] : lists) {
        if (!texts.isEmpty())
            conditions.append(LangfuseCondition::options(column, texts).toJSON());
    }
    object.insert(u"filters"_s, JSONValue::fromArray(conditions));
    object.insert(u"fromTimestamp"_s, langfuseText(ISOTime::text(windowStart(), true)));
    object.insert(u"toTimestamp"_s, langfuseText(ISOTime::text(now, true)));
    JSONObject config;
    // rows() compares the size of the answer with this same 100 to tell whether groups were cut
    // off. Change the two together.
    config.insert(u"row_limit"_s, JSONValue::fromInteger(100));
    object.insert(u"config"_s, JSONValue::fromObject(config));
    return JSONValue::fromObject(object);
}

// Sends one query and returns the rows as objects. The live crossing item calls it too, with its
// own query for the table by model.
QList<JSONObject> LangfuseMetric::fetch(const JSONValue &query, const LangfuseClient &client)
{
    const auto answer = client.get<LangfuseMetricAnswer>(
        u"v2/metrics"_s, {{u"query"_s, query.serialized(JSONFormat::compact)}},
        u"The Metrics API v2 (a self-hosted Langfuse may be too old for it)"_s);
    QList<JSONObject> objects;
    for (const JSONValue &each : answer.data) {
        // One entry of another shape fails the entire answer, instead of leaving a total or a
        // group out unnoticed.
        if (!each.isObject())
            throw HTTPFetchError::unreadable(u"Langfuse's answer has an unexpected data"_s);
        objects.append(each.objectValue());
    }
    return objects;
}

// Reads the watched figure from one row, as dollars or seconds. No value means the key is missing
// or its content is not a finite number, and rows() counts those.
std::optional<double> LangfuseMetric::figure(const JSONObject &object) const
{
    const JSONValue *value = object.find(measure == Measure::cost ? u"sum_totalCost"_s : u"p95_latency"_s);
    std::optional<double> figure;
    // Accepts a number as well as a number written as a string, since both can be compared once
    // parsed.
    if (value && (value->isNumber() || value->isString()))
        figure = LangfuseFilters::number(
            Text::trimmedSpacesAndTabs(value->isNumber() ? value->numberValue() : value->stringValue()));
    // The latency arrives in milliseconds while the limit is in seconds: 1500 becomes 1.5, ready
    // to compare with "above:1.5". Without this step nearly any latency would exceed its limit.
    if (figure && measure == Measure::latency)
        *figure /= 1000;
    return figure;
}

// Names the group of a row. The text is saved as SCOPE and compared again by the live item, so a
// new wording here would stop saved rows from finding their group.
QString LangfuseMetric::groupText(const JSONObject &object, const QString &column)
{
    // Absent, JSON null and the text "null" are three different groups.
    const JSONValue *named = object.find(column);
    if (!named)
        return u"(none)"_s;
    if (named->isNull())
        return u"(null)"_s;
    if (named->isString())
        return named->stringValue();
    if (named->isNumber())
        return named->numberValue();
    if (named->isBool())
        return named->boolValue() ? u"true"_s : u"false"_s;
    return named->serialized(JSONFormat::compact);
}

// Keeps the groups whose figure is above the limit and turns them into rows. Groups without a
// figure are counted and reported as a warning.
LangfuseMetric::Rows LangfuseMetric::rows(const QList<JSONObject> &objects, const LangfuseProject &project,
                                          const LangfusePlace &place) const
{
    Rows out;
    out.result.columns = columns();
    const QString key = measure == Measure::cost ? u"sum_totalCost"_s : u"p95_latency"_s;
    const double limit = filters.threshold.value_or(0);
    const auto shown = [&](double value) {
        return measure == Measure::cost ? LangfuseFilters::dollars(value) : LangfuseFilters::latency(value);
    };
    const QDateTime start = windowStart();
    const auto group = dimension();
    qsizetype skipped = 0;
    for (const JSONObject &object : objects) {
        const std::optional<double> figure = this->figure(object);
        if (!figure) {
            ++skipped;
            continue;
        }
        // Strictly greater: with a limit of 50, a cost of exactly 50 gives no row. The live item
        // uses the same border for "Back under".
        if (!(*figure > limit))
            continue;
        QString scope;
        if (group) {
            scope = groupText(object, *group);
        } else {
            // A project without a name, or with an empty one, is shown by its id, so SCOPE has a
            // text to serve as title.
            scope = project.name && !project.name->isEmpty() ? *project.name : project.id;
        }
        const JSONValue *calls = object.find(u"count_count");
        ResultCell callsCell;
        // Keeps the number as written in the answer. A missing count leaves the cell empty and
        // does not cost the row.
        if (calls && calls->isNumber())
            callsCell = calls->numberValue();
        // VALUE holds the bare number and SHOWN the formatted one. FROM and TO are the bounds that
        // were sent in the query, and GROUP stays empty for a project total.
        out.result.rows.append({scope, group ? ResultCell(filters.per) : std::nullopt, JSONValue::numberText(*figure),
                                shown(*figure), u"above "_s + shown(limit), filters.window, callsCell,
                                ISOTime::epoch(start), ISOTime::epoch(now), body,
                                place.page({u"project"_s, project.id})});
    }
    // A full answer may have been cut at the row limit, so 100 groups already count as truncated.
    // Without grouping there is one total and nothing to cut. The size is taken before the limit
    // is applied, not from the rows kept.
    out.result.isTruncated = group && objects.size() >= 100;
    if (skipped > 0)
        out.warnings.append(QString::number(skipped)
                            + (skipped == 1 ? u" result of Langfuse's answer has no number under "_s + key
                                                  + u", so it was left out."_s
                                            : u" results of Langfuse's answer have no number under "_s + key
                                                  + u", so they were left out."_s));
    return out;
}

// Fetches the project first, because rows() needs its id for the links and its name for an
// ungrouped scope.
QueryAnswer LangfuseMetric::answer(const LangfuseClient &client) const
{
    const LangfuseProject project = client.project();
    const Rows made = rows(fetch(query(), client), project, client.place);
    QueryAnswer answer;
    answer.result = made.result;
    answer.warnings = made.warnings;
    // A renamed measure gives figures nowhere: the answer says so instead of
    // passing as "nothing above the limit".
    answer.isComplete = made.warnings.isEmpty();
    return answer;
}

// Returns the table alone. A caller that must tell a quiet monitor from an incomplete answer has
// to use answer(), which carries the warnings.
ResultSet LangfuseMetric::run(const LangfuseClient &client) const { return answer(client).result; }

// ---------------------------------------------------------------- scores

namespace {

// Same shape as the page of observations: the rows, and a cursor under meta when more of them
// exist.
struct LangfuseScoresPage : Wire::Record<LangfuseScoresPage> {
    QList<LangfuseScore> data;
    std::optional<QString> cursor;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"data", &LangfuseScoresPage::data),
                            Wire::field({u"meta", u"cursor"}, &LangfuseScoresPage::cursor));
    }
};

// Text for the VALUE cell. JSON null and a missing value both leave it empty, while false and 0
// are written out, since feedback may look for exactly those.
ResultCell langfuseValueText(const std::optional<JSONValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    if (value->isString())
        return value->stringValue();
    if (value->isNumber())
        return value->numberValue();
    if (value->isBool())
        return value->boolValue() ? u"true"_s : u"false"_s;
    return value->serialized(JSONFormat::compact);
}

} // namespace

// Picks the most precise page the score allows: its trace, with the observation selected if the
// score is about one, then its session, then the project. Without a project id there is no link.
std::optional<QString> LangfuseScore::link(const LangfusePlace &place) const
{
    if (!projectId)
        return std::nullopt;
    const std::optional<QString> trace = subjectKind == u"trace"_s ? subjectId : subjectTraceId;
    if (trace) {
        QList<std::pair<QString, std::optional<QString>>> query;
        // The observation goes into the query part of the address, as its page is the trace page
        // with that entry opened.
        if (subjectKind == u"observation"_s && subjectId)
            query.append({u"observation"_s, *subjectId});
        return place.page({u"project"_s, *projectId, u"traces"_s, *trace}, query);
    }
    if (subjectKind == u"session"_s && subjectId)
        return place.page({u"project"_s, *projectId, u"sessions"_s, *subjectId});
    return place.page({u"project"_s, *projectId});
}

// The order must match the cells of row(), with URL last because the live score item reads its
// link from there.
const QList<ResultColumn> &LangfuseScores::columns()
{
    static const QList<ResultColumn> list = [] {
        QList<ResultColumn> made;
        for (const char16_t *name : {u"ID", u"SCORE", u"VALUE", u"DATA_TYPE", u"SOURCE", u"COMMENT", u"ENVIRONMENT",
                                     u"TIMESTAMP", u"SUBJECT", u"TRACE_ID", u"OBSERVATION_ID", u"SESSION_ID",
                                     u"CONDITION", u"URL"}) {
            const QString column = QString::fromUtf16(name);
            made.append(ResultColumn(column, column == u"TIMESTAMP"_s ? u"timestamp_ltz"_s : u"text"_s));
        }
        return made;
    }();
    return list;
}

// Builds the request for both monitors. They share name, start and limit; feedback then asks for
// exact values, the other for numbers up to a maximum.
QList<URLEncoding::QueryItem> LangfuseScores::parameters() const
{
    QList<URLEncoding::QueryItem> items{
        {u"name"_s, filters.score.value_or(QString())},
        {u"fromTimestamp"_s, ISOTime::text(now.addSecs(-qint64(TimeWindow::seconds(filters.lookback))), true)},
        {u"limit"_s, u"100"_s},
        {u"fields"_s, u"details,subject"_s}};
    if (feedback) {
        // The filters refuse mixed values for feedback, so the type is normally known. CATEGORICAL
        // is the fallback when none can be told.
        const QString type = LangfuseFilters::dataType(filters.values).value_or(u"CATEGORICAL"_s);
        items.append({u"dataType"_s, type});
        QStringList values;
        // Booleans are sent in lower case, so "value:False" asks for "false". Categories keep
        // their case, because "Bad" and "bad" may be different ones.
        for (const QString &value : filters.values)
            values.append(type == u"BOOLEAN"_s ? value.toLower() : value);
        items.append({u"value"_s, values.join(u',')});
    } else {
        items.append({u"dataType"_s, u"NUMERIC"_s});
        // Narrows the answer to scores up to the limit. run() still compares each score, which
        // settles the case of a score equal to the limit.
        items.append({u"valueMax"_s, JSONValue::numberText(filters.threshold.value_or(0))});
    }
    if (!filters.sources.isEmpty())
        items.append({u"source"_s, filters.sources.join(u',').toUpper()});
    if (!filters.environments.isEmpty())
        items.append({u"environment"_s, filters.environments.join(u',')});
    return items;
}

// The text for the CONDITION column, such as "below 0.5" or "is" with the listed values. Detail
// items capitalise it for the state of a low score.
QString LangfuseScores::condition() const
{
    if (!feedback)
        return u"below "_s + JSONValue::numberText(filters.threshold.value_or(0));
    return u"is "_s + KeyValueFilters::list(filters.values);
}

ResultRow LangfuseScores::row(const LangfuseScore &s, const QString &condition, const LangfusePlace &place)
{
    // Gives the subject's id if the subject is of the named kind and no value otherwise, so an
    // observation id never lands in the SESSION_ID column.
    const auto only = [&](const char16_t *kind) { return s.subjectKind == QString::fromUtf16(kind) ? s.subjectId : std::nullopt; };
    return {s.id,
            s.name,
            langfuseValueText(s.value),
            s.dataType,
            s.source,
            langfuseTrimmed(s.comment),
            langfuseTrimmed(s.environment),
            ISOTime::epoch(s.timestamp),
            s.subjectKind,
            s.subjectKind == u"trace"_s ? s.subjectId : s.subjectTraceId,
            only(u"observation"),
            only(u"session"),
            condition,
            s.link(place)};
}

// Fetches one page of at most 100 scores. Feedback rows are taken as the API chose them, while
// numeric scores are compared with the limit once more.
ResultSet LangfuseScores::run(const LangfuseClient &client) const
{
    const auto page = client.get<LangfuseScoresPage>(u"v3/scores"_s, parameters(),
                                                     u"The Scores API v3 (a self-hosted Langfuse may be too old for it)"_s);
    ResultSet result;
    result.columns = columns();
    const QString met = condition();
    const double limit = filters.threshold.value_or(0);
    for (const LangfuseScore &score : page.data) {
        if (!feedback) {
            std::optional<double> value;
            // A score whose value is neither a number nor text has nothing to compare and is
            // dropped by the test below.
            if (score.value && (score.value->isNumber() || score.value->isString()))
                value = LangfuseFilters::number(Text::trimmedSpacesAndTabs(
                    score.value->isNumber() ? score.value->numberValue() : score.value->stringValue()));
            // Strictly less: with "below:0.5" a score of 0.4 is kept and one of 0.5 is not.
            if (!value || !(*value < limit))
                continue;
        }
        result.rows.append(row(score, met, client.place));
    }
    // Set from the cursor and not from the rows kept, so even an empty table can be marked as cut
    // short.
    result.isTruncated = page.cursor.has_value();
    return result;
}
