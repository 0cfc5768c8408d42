/*
 * Turns the text of a check into Datadog requests and the replies into result rows, for monitors,
 * incidents and metric queries. Filter text is parsed into states, tags and severities, which
 * become search strings; monitors are searched one state at a time and incidents in a single
 * search, both through the same paging helper. A metric is parsed once at construction, then its
 * series are fetched, each is reduced to one number, and those that meet the condition become
 * rows. Forbidden and unauthorized replies leave as Datadog errors. Cells are positional, so each
 * row must follow the order of its column list.
 */
#include "Services/Datadog/DatadogMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "REST/KindQueries.h"
#include "Services/Datadog/DatadogProvider.h"
#include "Support/Text.h"

#include <QtCore/QRegularExpression>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- filters

const QStringList &DatadogFilters::monitorStates()
{
    // The order counts: states are searched in this order, and a monitor found under two of them
    // keeps the row from the first.
    static const QStringList list{u"alert"_s, u"warn"_s, u"nodata"_s};
    return list;
}

const QStringList &DatadogFilters::incidentStates()
{
    static const QStringList list{u"active"_s, u"stable"_s, u"resolved"_s};
    return list;
}

const QStringList &DatadogFilters::incidentSeverities()
{
    static const QStringList list{u"sev-1"_s, u"sev-2"_s, u"sev-3"_s, u"sev-4"_s, u"sev-5"_s, u"unknown"_s};
    return list;
}

namespace {

// The allowed words that occur among the pieces, in the allowed order.
QStringList datadogInOrder(const QStringList &allowed, const QStringList &pieces)
{
    // Walking the allowed words and not the typed ones drops repeats and makes the typed order
    // irrelevant: "warn,alert,warn" gives alert, warn.
    QStringList kept;
    for (const QString &word : allowed) {
        if (pieces.contains(word))
            kept.append(word);
    }
    return kept;
}

// Whether a tag can be searched for. Quotes and backslashes are refused because monitorSearch puts
// the tag between quotes without escaping it. A tag with a colon, like env:prod, needs no further
// check; one without must pass as a name.
bool datadogTagFits(const QString &tag)
{
    if (tag.contains(u'"') || tag.contains(u'\\'))
        return false;
    return tag.contains(u':') || KeyValueFilters::isName(tag);
}

} // namespace

// Reads a monitor check's filter text. The tag key is handled apart from state: its values are
// checked one by one and kept in the order given.
DatadogFilters DatadogFilters::monitors(const QString &body)
{
    const auto words =
        KeyValueFilters::parse<DatadogError>(body, {u"state"_s, u"tag"_s}, {u"tag"_s}, {}, u"tag:env:prod"_s);
    DatadogFilters read;
    const QStringList pieces = words.items(u"state"_s, monitorStates());
    // The default applies only when the state key is absent: alert and warn, without nodata, which
    // has to be asked for by name.
    read.states = words.values.contains(u"state"_s) ? datadogInOrder(monitorStates(), pieces)
                                                    : QStringList{u"alert"_s, u"warn"_s};
    for (const QString &tag : words.values.value(u"tag"_s)) {
        if (!datadogTagFits(tag))
            throw DatadogError::invalid(u"tag:"_s + tag + u" is not a tag like tag:env:prod."_s);
        read.tags.append(tag);
    }
    return read;
}

// Reads an incident check's filter text. Without a severity key the list stays empty, which
// incidentSearch takes as no limit on severity; without a state key, resolved incidents are left
// out.
DatadogFilters DatadogFilters::incidents(const QString &body)
{
    const auto words = KeyValueFilters::parse<DatadogError>(body, {u"severity"_s, u"state"_s}, {}, {},
                                                            u"severity:sev-1,sev-2"_s);
    DatadogFilters read;
    read.severities = datadogInOrder(incidentSeverities(), words.items(u"severity"_s, incidentSeverities()));
    const QStringList pieces = words.items(u"state"_s, incidentStates());
    read.states = words.values.contains(u"state"_s) ? datadogInOrder(incidentStates(), pieces)
                                                    : QStringList{u"active"_s, u"stable"_s};
    return read;
}

// Picks the reader by the kind's id and takes over the filters it returns. A new kind of filter
// needs its own reader here.
DatadogFilters::DatadogFilters(const QString &kind, const QString &body)
{
    struct Reader {
        QString kind;
        DatadogFilters (*read)(const QString &);
    };
    // Static because the ids come from the provider's kinds and need building only once; the table
    // passed on holds pointers to these two readers.
    static const Reader monitorsReader{DatadogProvider::monitors().id, &monitors},
        incidentsReader{DatadogProvider::incidents().id, &incidents};
    *this = KindQueries::of<DatadogError>({&monitorsReader, &incidentsReader}, kind).read(body);
}

// The search text for a single state, which is why run() calls it once per state. State alert with
// the tag env:prod gives status:alert tag:"env:prod".
QString DatadogFilters::monitorSearch(const QString &state) const
{
    // Datadog's name for this state holds a space, so the filter word nodata is swapped for a
    // quoted phrase.
    QStringList parts{state == u"nodata"_s ? u"status:\"no data\""_s : u"status:"_s + state};
    for (const QString &tag : tags)
        parts.append(u"tag:\""_s + tag + u'"');
    return parts.join(u' ');
}

// One search covers all states and severities. The defaults with sev-1 and sev-2 give
// state:(active OR stable) AND severity:(SEV-1 OR SEV-2).
QString DatadogFilters::incidentSearch() const
{
    const auto group = [](const QString &name, const QStringList &values) -> QString {
        // A single value goes without the parentheses: state:active.
        if (values.size() == 1)
            return name + u':' + values.first();
        return name + u":("_s + values.join(u" OR "_s) + u')';
    };
    QStringList parts{group(u"state"_s, states)};
    if (!severities.isEmpty()) {
        QStringList upper;
        // The filter words are lower case, while the search is written with the capitals that
        // severities carry in Datadog, such as SEV-1.
        for (const QString &severity : severities)
            upper.append(severity.toUpper());
        parts.append(group(u"severity"_s, upper));
    }
    return parts.join(u" AND "_s);
}

// ---------------------------------------------------------------- failures

void DatadogFailures::rethrow(const DatadogClient &client, const QString &permission)
{
    try {
        throw;
    } catch (const HTTPFetchError &error) {
        if (error.kind() == HTTPFetchError::Kind::forbidden)
            throw DatadogError::notAllowed(permission, error.detail());
        if (error.kind() == HTTPFetchError::Kind::unauthorized)
            throw DatadogError::keysRefused(DatadogSites::label(DatadogAPI::site(client)));
        // Other kinds go on unchanged, as the original exception object, so callers further out
        // still see the fetch error.
        throw;
    }
}

// ---------------------------------------------------------------- monitors

namespace {

// Shorthands that keep the column type names in one place for the lists below.
ResultColumn datadogText(const QString &name) { return ResultColumn(name, u"text"_s); }
ResultColumn datadogTime(const QString &name) { return ResultColumn(name, u"timestamp_ltz"_s); }

// One page of the monitor search. The page count is nested under metadata and optional; without it
// run() stops after the page it has.
struct DatadogSearchPage : Wire::Record<DatadogSearchPage> {
    QList<DatadogMonitor> monitors;
    std::optional<qint64> pageCount;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"monitors", &DatadogSearchPage::monitors),
                            Wire::field({u"metadata", u"page_count"}, &DatadogSearchPage::pageCount));
    }
};

// The search wraps each incident in an object of its own under data, so this layer exists only to
// unwrap it.
struct DatadogIncidentHit : Wire::Record<DatadogIncidentHit> {
    DatadogIncident data;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &DatadogIncidentHit::data)); }
};

// One page of the incident search. The included records carry the users that the incidents refer
// to by id, and they belong to this page.
struct DatadogIncidentSearch : Wire::Record<DatadogIncidentSearch> {
    QList<DatadogIncidentHit> incidents;
    std::optional<qint64> total;
    std::optional<QList<DatadogIncluded>> included;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field({u"data", u"attributes", u"incidents"}, &DatadogIncidentSearch::incidents),
                            Wire::field({u"data", u"attributes", u"total"}, &DatadogIncidentSearch::total),
                            Wire::field(u"included", &DatadogIncidentSearch::included));
    }
};

// With 100 entries asked for per page, ten pages come to at most 1000 monitors per state, or 1000
// incidents per check.
constexpr int datadogPageCap = 10;

// Every page of a list, at most ten, each at the address `at` makes of its
// number (from 0); `more` says from the page just read whether another follows.
template <typename Item, typename Page, typename ItemsOf>
Paging::Pages<Item> datadogPages(const DatadogClient &client, const std::function<QUrl(qint64)> &at, ItemsOf &&itemsOf,
                                 const std::function<bool(const Page &, const Paging::Seen &)> &more)
{
    return Paging::collect<Item, Page>(
        at(0), [&](const QUrl &url) { return client.get(url, std::nullopt); },
        [](const HTTPReply &reply) { return DatadogClient::decode<Page>(reply); }, std::forward<ItemsOf>(itemsOf),
        Paging::Rule<Page>([&](const Paging::Seen &seen, const Page &page) {
            // The page just read has index pageIndex, counted from 0, so the next address is made
            // from the index after it.
            return more(page, seen) ? Paging::Next::follow(at(seen.pageIndex + 1)) : Paging::Next::end();
        }),
        datadogPageCap);
}

// An incident's row, by its id.
struct DatadogIncidentRow {
    QString id;
    ResultRow row;
};

} // namespace

// These names are also the keys by which DatadogItems reads a saved row, so renaming one here
// means changing it there. The order is that of the cells in row().
const QList<ResultColumn> &DatadogMonitors::columns()
{
    static const QList<ResultColumn> list{datadogText(u"ID"_s),     datadogText(u"NAME"_s),
                                          datadogText(u"STATE"_s),  datadogText(u"TYPE"_s),
                                          datadogText(u"TAGS"_s),   datadogText(u"SCOPES"_s),
                                          datadogTime(u"TRIGGERED"_s), datadogText(u"CREATOR"_s),
                                          datadogText(u"QUERY"_s),  datadogText(u"URL"_s)};
    return list;
}

// Used for the URL cell and for the live item, so both lead to the same page.
QString DatadogMonitors::link(qint64 id, DatadogSite site)
{
    return DatadogSites::link(site, {u"monitors"_s, QString::number(id)});
}

// Makes the cells in the order of columns(). Missing fields become empty cells, not empty text,
// and lists are joined with a comma and a space.
ResultRow DatadogMonitors::row(const DatadogMonitor &monitor, DatadogSite site)
{
    std::optional<QString> creator;
    if (monitor.creator)
        creator = monitor.creator->name ? monitor.creator->name : monitor.creator->handle;
    return {QString::number(monitor.id),
            monitor.name,
            monitor.status,
            monitor.type,
            monitor.tags ? ResultCell(monitor.tags->join(u", "_s)) : std::nullopt,
            monitor.scopes ? ResultCell(monitor.scopes->join(u", "_s)) : std::nullopt,
            DatadogTime::epoch(monitor.lastTriggeredTs),
            creator,
            monitor.query,
            link(monitor.id, site)};
}

// Searches state by state and merges the answers into one set. It is marked truncated as soon as
// one state's list was not read to its end.
ResultSet DatadogMonitors::run(const DatadogClient &client) const
{
    ResultSet result;
    result.columns = columns();
    const DatadogSite site = DatadogAPI::site(client);
    // Lives across the states, since the same monitor may turn up in more than one list; the row
    // from the earlier state stays.
    QSet<qint64> seen;
    try {
        for (const QString &state : filters.states) {
            // The paging rules hold within one state's list; a monitor found
            // under two states is still one row.
            const Paging::Pages<DatadogMonitor> read = datadogPages<DatadogMonitor, DatadogSearchPage>(
                client,
                [&](qint64 page) {
                    return client.url(u"api/v1/monitor/search"_s, {{u"query"_s, filters.monitorSearch(state)},
                                                                   {u"page"_s, QString::number(page)},
                                                                   {u"per_page"_s, u"100"_s}});
                },
                [](const DatadogSearchPage &page) { return page.monitors; },
                [](const DatadogSearchPage &page, const Paging::Seen &seen) {
                    // With a page count of 3, pages 0 and 1 lead on and page 2 ends the list,
                    // since 3 is not greater than 3. An empty page also ends it, whatever the
                    // count says.
                    return page.pageCount && *page.pageCount > seen.pageIndex + 1 && seen.pageItems > 0;
                });
            result.isTruncated = result.isTruncated || !read.complete;
            for (const DatadogMonitor &monitor : read.items) {
                if (seen.contains(monitor.id))
                    continue;
                seen.insert(monitor.id);
                result.rows.append(row(monitor, site));
            }
        }
    } catch (const HTTPFetchError &) {
        DatadogFailures::rethrow(client, u"monitors_read"_s);
    } catch (const CheckBudgetError &error) {
        // Out of time after some pages: those read are kept, the answer is
        // incomplete and says why.
        if (!Paging::keepsPagesAt(error, !result.rows.isEmpty()))
            throw;
        // Only rows already appended are kept, so this path ends with what the states before the
        // interruption gave.
        result.isTruncated = true;
    }
    return result;
}

// ---------------------------------------------------------------- incidents

const QList<ResultColumn> &DatadogIncidents::columns()
{
    static const QList<ResultColumn> list{datadogText(u"ID"_s),        datadogText(u"NUMBER"_s),
                                          datadogText(u"TITLE"_s),     datadogText(u"SEVERITY"_s),
                                          datadogText(u"STATE"_s),     datadogText(u"CUSTOMER_IMPACTED"_s),
                                          datadogText(u"COMMANDER"_s), datadogTime(u"DECLARED"_s),
                                          datadogText(u"URL"_s)};
    return list;
}

// Maps user ids to a name that can be shown, so row() can look up a commander. Records of other
// types are skipped.
QHash<QString, QString> DatadogIncidents::users(const std::optional<QList<DatadogIncluded>> &included)
{
    QHash<QString, QString> names;
    for (const DatadogIncluded &entry : included.value_or(QList<DatadogIncluded>())) {
        if (entry.type != u"users"_s || names.contains(entry.id))
            continue;
        // Falls back from name to handle to email. An entry with none of them is not stored, so a
        // later entry with the same id can still supply a name.
        const std::optional<QString> name = entry.name ? entry.name : entry.handle ? entry.handle : entry.email;
        if (name)
            names.insert(entry.id, *name);
    }
    return names;
}

// Makes the cells in the order of columns(); the live incident() in DatadogItems pairs them by
// position and relies on it.
ResultRow DatadogIncidents::row(const DatadogIncident &incident, const QHash<QString, QString> &users,
                                DatadogSite site)
{
    std::optional<QString> commander;
    // A commander whose id is not among the users leaves the cell empty; the bare id is not shown
    // in place of a name.
    if (incident.commander && users.contains(*incident.commander))
        commander = users.value(*incident.commander);
    // The declared time is preferred, and the creation time stands in when it is absent.
    const std::optional<QString> declared = incident.declared ? incident.declared : incident.created;
    return {incident.id,
            Cells::number(incident.publicId),
            incident.title,
            incident.severity,
            incident.state,
            Cells::flag(incident.customerImpacted),
            commander,
            Cells::time(declared),
            incident.publicId
                ? ResultCell(DatadogSites::link(site, {u"incidents"_s, QString::number(*incident.publicId)}))
                : std::nullopt};
}

// Reads the search page by page and marks the result truncated when the paging did not reach the
// end. A forbidden reply is reported as the missing incident_read permission.
ResultSet DatadogIncidents::run(const DatadogClient &client) const
{
    ResultSet result;
    result.columns = columns();
    const DatadogSite site = DatadogAPI::site(client);
    try {
        const Paging::Pages<DatadogIncidentRow> read = datadogPages<DatadogIncidentRow, DatadogIncidentSearch>(
            client,
            [&](qint64 page) {
                // Datadog is given an offset in incidents, not a page number, so page 2 starts at
                // 200. The factor must stay equal to the page size.
                return client.url(u"api/v2/incidents/search"_s,
                                  {{u"query"_s, filters.incidentSearch()}, {u"include"_s, u"users"_s},
                                   {u"page[size]"_s, u"100"_s}, {u"page[offset]"_s, QString::number(page * 100)}});
            },
            [&](const DatadogIncidentSearch &page) {
                // Rows are finished while their page is at hand, because the names come from that
                // page's own included users.
                const QHash<QString, QString> names = users(page.included);
                QList<DatadogIncidentRow> rows;
                for (const DatadogIncidentHit &hit : page.incidents)
                    rows.append({hit.data.id, row(hit.data, names, site)});
                return rows;
            },
            [](const DatadogIncidentSearch &page, const Paging::Seen &seen) {
                // Goes on while fewer incidents were read than the total. Without a total the
                // count is compared with itself, which is never less, so reading stops; an empty
                // page stops it too.
                return seen.itemsSoFar < page.total.value_or(seen.itemsSoFar) && seen.pageItems > 0;
            });
        for (const DatadogIncidentRow &each : read.items)
            result.rows.append(each.row);
        result.isTruncated = !read.complete;
    } catch (const HTTPFetchError &) {
        DatadogFailures::rethrow(client, u"incident_read"_s);
    }
    return result;
}

// ---------------------------------------------------------------- metric

namespace {

// The reply to a metric query. Status and error are read because Datadog can report a failed query
// inside a successful reply. Points are kept as raw JSON since a point's value may be null.
struct DatadogQueryReply : Wire::Record<DatadogQueryReply> {
    struct Series : Wire::Record<Series> {
        std::optional<QString> metric, scope;
        std::optional<QList<JSONValue>> pointlist;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"metric", &Series::metric), Wire::field(u"scope", &Series::scope),
                                Wire::field(u"pointlist", &Series::pointlist));
        }
    };
    std::optional<QString> status, error;
    std::optional<QList<Series>> series;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"status", &DatadogQueryReply::status),
                            Wire::field(u"error", &DatadogQueryReply::error),
                            Wire::field(u"series", &DatadogQueryReply::series));
    }
};

// Shared by the checks in the constructor, so text of the wrong shape and unreadable numbers get
// the same advice.
const QString &datadogMetricExample()
{
    static const QString text =
        u"Write it as a metric monitor's query: avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80."_s;
    return text;
}

// Reads a decimal with a dot whatever the locale. The whole text must be used up and the result
// finite, so "80x" and a number too large for a double both give nothing.
std::optional<double> datadogReadDecimal(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Parses a metric monitor's query into aggregator, window, metric query and condition, or throws
// with advice. Fields are set only once all checks have passed. Inside the body, now is the
// parameter that was already moved from, not the member.
DatadogMetric::DatadogMetric(const QString &text, QDateTime now) : now(std::move(now))
{
    QStringList kept;
    // Lines that start with two dashes are comments and are dropped. The rest are joined with
    // spaces, so a query may be spread over several lines.
    for (const QString &line : Text::splitLines(text)) {
        if (!Text::trimmedSpacesAndTabs(line).startsWith(u"--"_s))
            kept.append(line);
    }
    const QString joined = Text::trimmedSpacesAndTabs(kept.join(u' '));
    // The metric query is matched as briefly as possible and the end is anchored, so the condition
    // is the comparison that closes the text. The longer operators come first in the choice, and
    // thresholds with an exponent do not match.
    static const QRegularExpression pattern(
        uR"(\A(avg|min|max|sum|last)\(last_([0-9]+)([mhd])\):(.+?)\s*(>=|<=|>|<)\s*(-?[0-9]+(?:\.[0-9]+)?)\z)"_s);
    const QRegularExpressionMatch match = pattern.match(joined);
    if (!match.hasMatch())
        throw DatadogError::invalid(datadogMetricExample());
    const auto count = Text::parseInteger(match.captured(2));
    const auto thresholdValue = datadogReadDecimal(match.captured(6));
    if (!count || !thresholdValue)
        throw DatadogError::invalid(datadogMetricExample());
    const QString unit = match.captured(3);
    const qint64 perUnit = unit == u"m"_s ? 60 : unit == u"h"_s ? 3600 : 86400;
    // The count is checked before it is multiplied, so a long count of days
    // never wraps into the allowed range.
    const QString countText = QString::number(*count);
    // Allows 60 to 86400 seconds: 1440m, 24h and 1d pass, while 1441m, 25h, 2d and 0m are refused.
    if (*count > 86400 / perUnit || *count * perUnit < 60)
        throw DatadogError::invalid(u"last_"_s + countText + unit + u" is outside 1m to 1d."_s);
    const QString metricQuery = Text::trimmedSpacesAndTabs(match.captured(4));
    // A rough check of shape only. Whether the metric exists and the query is valid is for Datadog
    // to say when values() asks.
    if (!metricQuery.contains(u':') || !metricQuery.contains(u'{') || !metricQuery.contains(u'}'))
        throw DatadogError::invalid(metricQuery + u" is not a metric query like avg:system.cpu.user{env:prod}."_s);
    aggregator = match.captured(1);
    // Kept in seconds for the request, so 5m is 300; windowText keeps the short form for display
    // and for rebuilt().
    window = *count * perUnit;
    windowText = countText + unit;
    query = metricQuery;
    comparison = match.captured(5);
    threshold = *thresholdValue;
    // Kept as typed, so a threshold of 80.0 is shown and rebuilt as 80.0, while comparisons use
    // the parsed number.
    thresholdText = match.captured(6);
}

const QList<ResultColumn> &DatadogMetric::columns()
{
    static const QList<ResultColumn> list{datadogText(u"SCOPE"_s), datadogText(u"METRIC"_s),
                                          ResultColumn(u"VALUE"_s, u"real"_s), datadogText(u"CONDITION"_s),
                                          datadogText(u"QUERY"_s)};
    return list;
}

// Reduces a series to one number in the way the query names. An empty list gives nothing, which
// also keeps the average at the end from dividing by zero. "last" relies on the points being in
// the order Datadog sent them.
std::optional<double> DatadogMetric::aggregate(const QList<double> &values) const
{
    if (values.isEmpty())
        return std::nullopt;
    if (aggregator == u"last"_s)
        return values.last();
    if (aggregator == u"min"_s)
        return *std::min_element(values.cbegin(), values.cend());
    if (aggregator == u"max"_s)
        return *std::max_element(values.cbegin(), values.cend());
    double total = 0;
    for (const double value : values)
        total += value;
    if (aggregator == u"sum"_s)
        return total;
    // Only avg is left here, since the constructor's pattern admits just five aggregators.
    return total / double(values.size());
}

// Writes a value for display without regard to locale: 80 stays "80" and 93.456 becomes "93.46".
QString DatadogMetric::format(double value)
{
    // Large enough for the biggest double written out in full, which has 309 digits before the
    // point, with its sign and two decimals.
    char buffer[400];
    // The bound keeps the conversion to a 64-bit integer within range; larger whole numbers are
    // written below, with two decimals.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<qint64>(value));
        return error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString();
    }
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString();
}

// Whether a value meets the condition. The equal forms differ at the threshold itself: 80 meets >=
// 80 but not > 80. The last return is for <=, the one operator left.
bool DatadogMetric::crosses(double value) const
{
    if (comparison == u">"_s)
        return value > threshold;
    if (comparison == u">="_s)
        return value >= threshold;
    if (comparison == u"<"_s)
        return value < threshold;
    return value <= threshold;
}

// The whole query on one line, without the comment lines. It is saved in each row's QUERY cell and
// must stay readable by the constructor, because the live series item parses it again.
QString DatadogMetric::rebuilt() const
{
    return aggregator + u"(last_"_s + windowText + u"):"_s + query + u' ' + comparison + u' ' + thresholdText;
}

// Reads the window that ends at the given time and reduces each series to one entry, whether or
// not it meets the condition; run() filters afterwards, while the live item also needs values that
// have recovered. For 5m the request spans the 300 seconds before that time.
QList<DatadogMetric::Entry> DatadogMetric::values(const DatadogClient &client, const QDateTime &at) const
{
    const qint64 to = at.toSecsSinceEpoch();
    const qint64 from = to - window;
    DatadogQueryReply reply;
    try {
        reply = client.get<DatadogQueryReply>(
            u"api/v1/query"_s,
            {{u"from"_s, QString::number(from)}, {u"to"_s, QString::number(to)}, {u"query"_s, query}}, std::nullopt);
    } catch (const HTTPFetchError &) {
        DatadogFailures::rethrow(client, u"timeseries_query"_s);
    }
    // The HTTP request succeeded here, so this failure would otherwise look like an answer without
    // series.
    if (reply.status == u"error"_s)
        throw DatadogError::refused(reply.error ? QStringList{*reply.error} : QStringList());
    QList<Entry> entries;
    for (const auto &series : reply.series.value_or(QList<DatadogQueryReply::Series>())) {
        QList<double> collected;
        for (const JSONValue &point : series.pointlist.value_or(QList<JSONValue>())) {
            if (!point.isArray() || point.size() < 2)
                continue;
            // A point is a pair of time and value, so the value is the second element. Null values
            // are gaps and are skipped, not counted as zero, which would pull averages and
            // minimums down.
            const JSONValue &value = point[1];
            if (value.isNull())
                continue;
            if (const auto number = value.isNumber() ? value.doubleValue() : std::nullopt)
                collected.append(*number);
        }
        // A series without a single number gives no entry at all. One without a scope gets "*", so
        // that its row can still be matched to the series later.
        if (const auto reduced = aggregate(collected))
            entries.append(Entry{series.scope.value_or(u"*"_s), series.metric, *reduced});
    }
    return entries;
}

// Makes one row for each series that meets the condition now; an empty result means that none
// does, or that no series had data.
ResultSet DatadogMetric::run(const DatadogClient &client) const
{
    ResultSet result;
    result.columns = columns();
    // A time given at construction fixes the window; without one the window ends at the present
    // moment.
    const QDateTime at = now.isValid() ? now : QDateTime::currentDateTimeUtc();
    for (const Entry &entry : values(client, at)) {
        if (!crosses(entry.value))
            continue;
        // The condition and query cells are the same in every row, so each row can be opened by
        // itself later.
        result.rows.append(
            {entry.scope, entry.metric, format(entry.value), comparison + u' ' + thresholdText, rebuilt()});
    }
    return result;
}
