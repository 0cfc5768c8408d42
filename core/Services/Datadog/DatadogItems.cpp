// The items of Datadog rows: at once from the saved columns, and live from
// Datadog when the row is opened.

#include "Connectors/KeyValueFilters.h"
#include "Services/Datadog/DatadogProvider.h"
#include "Support/LocalTimes.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Makes an identifier readable: query_alert becomes "Query alert", and text that already holds
// spaces only gains its capital. The argument is taken by value, so the caller's text stays as it
// was.
QString datadogItemWord(QString text)
{
    text.replace(u'_', u' ').replace(u'-', u' ');
    // Indexing an empty string is out of range, so empty text is passed back untouched.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The date in the machine's own time zone. Month names follow the default locale, but the order
// month, day, year is fixed by the pattern.
QString datadogDateText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s
           + LocalTimes::hoursAndMinutes(locale, local.time());
}

// The start of each item built here. The live incident and series get it through their saved-row
// builders, so a setting meant for all items belongs in this function.
ItemDetail datadogItemBase()
{
    ItemDetail item;
    item.remoteImages = true;
    return item;
}

// Adds a fact only when there is something to show. Absent and empty values are both dropped, so
// callers can hand over cells and reply fields without checking them first.
void datadogFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

// The monitor reply as the opened item needs it. The groups stay raw JSON because they arrive as
// an object with one member per group, not as a fixed set of fields; the live monitor() walks them
// itself.
struct DatadogMonitorDetail : Wire::Record<DatadogMonitorDetail> {
    std::optional<QString> name, type, query, message, overallState, overallStateModified;
    std::optional<QStringList> tags;
    std::optional<qint64> priority;
    std::optional<DatadogPerson> creator;
    std::optional<JSONValue> groups;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &DatadogMonitorDetail::name),
                            Wire::field(u"type", &DatadogMonitorDetail::type),
                            Wire::field(u"query", &DatadogMonitorDetail::query),
                            Wire::field(u"message", &DatadogMonitorDetail::message),
                            Wire::field(u"tags", &DatadogMonitorDetail::tags),
                            Wire::field(u"priority", &DatadogMonitorDetail::priority),
                            Wire::field(u"creator", &DatadogMonitorDetail::creator),
                            Wire::field({u"state", u"groups"}, &DatadogMonitorDetail::groups),
                            Wire::field(u"overall_state", &DatadogMonitorDetail::overallState),
                            Wire::field(u"overall_state_modified", &DatadogMonitorDetail::overallStateModified));
    }
};

// One incident with its side-loaded records. It uses the same incident record as the search in
// DatadogMonitors.cpp, so DatadogIncidents::row can turn either reply into cells.
struct DatadogIncidentReply : Wire::Record<DatadogIncidentReply> {
    DatadogIncident data;
    std::optional<QList<DatadogIncluded>> included;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"data", &DatadogIncidentReply::data),
                            Wire::field(u"included", &DatadogIncidentReply::included));
    }
};

// Fetches and decodes one reply for a live item. The permission is not sent: it is the name given
// to the user when Datadog answers that the keys may not read this.
template <typename T>
T datadogDetailGet(const DatadogClient &client, const QStringList &path, const QList<URLEncoding::QueryItem> &query,
                   const QString &about, const QString &permission)
{
    try {
        return DatadogClient::decode<T>(client.get(client.url(path, query), about));
    } catch (const HTTPFetchError &) {
        // Must stay inside the handler, since rethrow picks up the exception being handled. It
        // always leaves by throwing, which is why no value is returned after it.
        DatadogFailures::rethrow(client, permission);
    }
}

} // namespace

// Colours a monitor by its state, whatever its letter case. States not listed here, "No Data"
// among them, are neutral, as is a missing one.
ItemDetail::Tone DatadogItems::tone(const std::optional<QString> &state)
{
    if (!state)
        return ItemDetail::Tone::neutral;
    const QString lower = state->toLower();
    if (lower == u"alert"_s)
        return ItemDetail::Tone::failed;
    if (lower == u"warn"_s)
        return ItemDetail::Tone::warning;
    if (lower == u"ok"_s)
        return ItemDetail::Tone::success;
    return ItemDetail::Tone::neutral;
}

// Colours an incident. The state is looked at first, so a resolved SEV-1 shows as a success and
// not as a failure; after that the severity decides, and SEV-4, SEV-5, unknown and missing ones
// all stay open.
ItemDetail::Tone DatadogItems::tone(const std::optional<QString> &severity, const std::optional<QString> &state)
{
    if (state && state->toLower() == u"resolved"_s)
        return ItemDetail::Tone::success;
    if (!severity)
        return ItemDetail::Tone::open;
    const QString upper = severity->toUpper();
    if (upper == u"SEV-1"_s || upper == u"SEV-2"_s)
        return ItemDetail::Tone::failed;
    if (upper == u"SEV-3"_s)
        return ItemDetail::Tone::warning;
    return ItemDetail::Tone::open;
}

// Builds the item from saved cells alone, without a request. Either ID or NAME is enough to go on;
// nothing comes back only when both are absent.
std::optional<ItemDetail> DatadogItems::monitor(const SavedFields &row)
{
    if (!row[u"ID"_s] && !row[u"NAME"_s])
        return std::nullopt;
    ItemDetail item = datadogItemBase();
    const auto type = row[u"TYPE"_s];
    item.reference = type ? datadogItemWord(*type) : u"Monitor"_s;
    item.title = row[u"NAME"_s].value_or(u"Monitor"_s);
    item.state = row[u"STATE"_s];
    item.tone = tone(item.state);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"TRIGGERED"_s, QTimeZone::systemTimeZone());
    const QStringList tags = row.list(u"TAGS"_s);
    for (const QString &tag : tags)
        item.labels.append({tag, std::nullopt});
    datadogFact(item, u"Scope"_s, row[u"SCOPES"_s]);
    datadogFact(item, u"Query"_s, row[u"QUERY"_s]);
    datadogFact(item, u"Created by"_s, row[u"CREATOR"_s]);
    if (!tags.isEmpty())
        item.glance = {tags.first()};
    return item;
}

// Builds an incident from cells, saved or fresh: the live incident() passes its reply through here
// too, so both look alike. It needs an ID or a TITLE.
std::optional<ItemDetail> DatadogItems::incident(const SavedFields &row)
{
    if (!row[u"ID"_s] && !row[u"TITLE"_s])
        return std::nullopt;
    ItemDetail item = datadogItemBase();
    const auto severity = row[u"SEVERITY"_s];
    const auto number = row[u"NUMBER"_s];
    // Whichever parts exist are joined: severity SEV-2 and number 41 give "SEV-2 #41", a number
    // alone gives "#41", and neither gives "Incident".
    QStringList reference;
    if (severity)
        reference.append(*severity);
    if (number)
        reference.append(u"#"_s + *number);
    item.reference = reference.isEmpty() ? u"Incident"_s : reference.join(u' ');
    item.title = row[u"TITLE"_s].value_or(u"Incident"_s);
    const auto state = row[u"STATE"_s];
    if (state)
        item.state = datadogItemWord(*state);
    item.tone = tone(severity, state);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"DECLARED"_s, QTimeZone::systemTimeZone());
    // The cell is text, and only "true" earns the label; "false" and an absent cell both leave it
    // out.
    if (row[u"CUSTOMER_IMPACTED"_s] == u"true"_s)
        item.labels.append({u"Customer impact"_s, std::nullopt});
    const auto commander = row[u"COMMANDER"_s];
    datadogFact(item, u"Commander"_s, commander);
    datadogFact(item, u"Severity"_s, severity);
    if (commander)
        item.glance = {*commander};
    return item;
}

// Builds a metric series from its row. The scope is required because it is the title and also what
// the live version uses to find the series again.
std::optional<ItemDetail> DatadogItems::series(const SavedFields &row)
{
    const auto scope = row[u"SCOPE"_s];
    if (!scope)
        return std::nullopt;
    ItemDetail item = datadogItemBase();
    item.reference = row[u"METRIC"_s].value_or(u"Metric"_s);
    const auto value = row[u"VALUE"_s];
    // Scope host:web1 with value 93.46 reads "host:web1 at 93.46"; a missing value is written as a
    // question mark.
    item.title = *scope + u" at "_s + value.value_or(u"?"_s);
    const auto condition = row[u"CONDITION"_s];
    if (condition)
        item.state = u"Over "_s + *condition;
    item.tone = ItemDetail::Tone::warning;
    datadogFact(item, u"Value"_s, value);
    datadogFact(item, u"Threshold"_s, condition);
    datadogFact(item, u"Query"_s, row[u"QUERY"_s]);
    item.glance = {*scope};
    return item;
}

// Builds the monitor afresh from Datadog's reply. The saved row supplies just the trigger time;
// the other details come from the reply, with the link made from the id and the client's site.
ItemDetail DatadogItems::monitor(qint64 id, const SavedFields &row, const DatadogClient &client)
{
    const auto read = datadogDetailGet<DatadogMonitorDetail>(
        client, {u"api"_s, u"v1"_s, u"monitor"_s, QString::number(id)}, {{u"group_states"_s, u"alert,warn,no data"_s}},
        u"monitor"_s, u"monitors_read"_s);
    ItemDetail item = datadogItemBase();
    struct Group {
        QString name;
        std::optional<QString> shownName, status;
    };
    QList<Group> groups;
    // Anything but an object is treated as no groups, and members that are not objects are
    // skipped, so an odd reply costs the groups fact and not the whole item.
    if (read.groups && read.groups->isObject()) {
        for (const JSONMember &member : read.groups->objectValue()) {
            if (!member.value.isObject())
                continue;
            const JSONValue *name = member.value.member(u"name");
            const JSONValue *status = member.value.member(u"status");
            Group group;
            if (name && name->isString())
                group.shownName = name->stringValue();
            if (status && status->isString())
                group.status = status->stringValue();
            // Healthy groups are left out here as well as by the request's group_states. A group
            // without a status is kept and shown with a question mark.
            if (group.status && group.status->toLower() == u"ok"_s)
                continue;
            // The sort needs a plain string, so a nameless group sorts as empty text and comes
            // first, while shownName still remembers that the name was missing.
            group.name = group.shownName.value_or(QString());
            groups.append(group);
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return Text::compareScalars(a.name, b.name) < 0; });
    QStringList written;
    for (const Group &group : groups)
        written.append(group.shownName.value_or(u"?"_s) + u" ("_s + group.status.value_or(u"?"_s) + u")"_s);
    // With no groups left the joined text is empty, and datadogFact then drops the fact.
    datadogFact(item, u"Groups"_s, written.join(u", "_s));
    datadogFact(item, u"Query"_s, read.query);
    if (read.priority)
        item.facts.append({u"Priority"_s, u"P"_s + QString::number(*read.priority)});
    // The name is preferred and the handle is the fallback, the same choice DatadogMonitors::row
    // makes for the CREATOR cell.
    if (read.creator)
        datadogFact(item, u"Created by"_s, read.creator->name ? read.creator->name : read.creator->handle);
    if (const auto changed = ISOTime::date(read.overallStateModified))
        item.facts.append({u"Changed"_s, datadogDateText(*changed)});
    item.reference = read.type ? datadogItemWord(*read.type) : u"Monitor"_s;
    item.title = read.name.value_or(u"Monitor"_s);
    item.state = read.overallState;
    item.tone = tone(read.overallState);
    item.url = QUrl(DatadogMonitors::link(id, DatadogAPI::site(client)));
    item.date = row.date(u"TRIGGERED"_s, QTimeZone::systemTimeZone());
    for (const QString &tag : read.tags.value_or(QStringList()))
        item.labels.append({tag, std::nullopt});
    if (read.tags && !read.tags->isEmpty())
        item.glance = {read.tags->first()};
    // A message of nothing but whitespace would give an empty body, so it is treated as none.
    if (read.message && !Text::trimmedWhitespaceAndNewlines(*read.message).isEmpty())
        item.bodyHTML = PlainText::html(*read.message);
    item.isLive = true;
    return item;
}

// Turns the reply into the same cells a check would save, then lets the saved-row builder make the
// item. Only the facts that have no column are added afterwards.
ItemDetail DatadogItems::incident(const QString &id, const DatadogClient &client)
{
    const auto read = datadogDetailGet<DatadogIncidentReply>(
        client, {u"api"_s, u"v2"_s, u"incidents"_s, id}, {{u"include"_s, u"users"_s}}, u"incident"_s,
        u"incident_read"_s);
    const ResultRow cells = DatadogIncidents::row(read.data, DatadogIncidents::users(read.included),
                                                  DatadogAPI::site(client));
    QHash<QString, QString> values;
    const QList<ResultColumn> &columns = DatadogIncidents::columns();
    // Cells are matched to columns by position, so the order in DatadogIncidents::row must follow
    // columns(). Empty cells are not inserted and therefore read back as absent, just as in a
    // saved row.
    for (qsizetype i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (cells[i])
            values.insert(columns[i].name, *cells[i]);
    }
    auto item = incident(SavedFields(values));
    if (!item)
        throw DatadogError::gone(u"incident"_s);
    datadogFact(*item, u"Customer impact"_s, read.data.customerImpactScope);
    if (const auto resolved = ISOTime::date(read.data.resolved))
        item->facts.append({u"Resolved"_s, datadogDateText(*resolved)});
    item->isLive = true;
    return *item;
}

// Takes the saved item and replaces its state with how the series stands at the given time. The
// query, window and threshold come from the parsed metric, not from the row's cells.
ItemDetail DatadogItems::series(const SavedFields &row, const DatadogMetric &metric, const DatadogClient &client,
                                const QDateTime &now)
{
    const QList<DatadogMetric::Entry> entries = metric.values(client, now);
    const QString scope = row[u"SCOPE"_s].value_or(u"*"_s);
    auto item = series(row);
    if (!item)
        throw DatadogError::invalid(u"This alert's row does not say which series it is."_s);
    // Points into entries, which is not changed afterwards. The scope must match exactly, and the
    // first match wins.
    const DatadogMetric::Entry *match = nullptr;
    for (const DatadogMetric::Entry &entry : entries) {
        if (entry.scope == scope) {
            match = &entry;
            break;
        }
    }
    if (match) {
        const QString condition = metric.comparison + u' ' + metric.thresholdText;
        // With a condition of > 80, a value of 93 now gives "Still > 80" and a value of 72 gives
        // "Back from > 80".
        if (metric.crosses(match->value)) {
            item->state = u"Still "_s + condition;
            item->tone = ItemDetail::Tone::warning;
        } else {
            item->state = u"Back from "_s + condition;
            item->tone = ItemDetail::Tone::success;
        }
        // Placed first so the present value stands above the saved one, under a label such as "Now
        // (avg, last 5m)".
        item->facts.prepend({u"Now ("_s + metric.aggregator + u", last "_s + metric.windowText + u")"_s,
                             DatadogMetric::format(match->value)});
    } else {
        // DatadogMetric::values leaves out a series without usable points. Silence is not
        // recovery, so the tone is neutral and not success.
        item->state = u"No data now"_s;
        item->tone = ItemDetail::Tone::neutral;
    }
    item->isLive = true;
    return *item;
}

// ---------------------------------------------------------------- the kind table's live items

ItemDetail DatadogItems::monitor(const SavedFields &row, const SignIn &signIn)
{
    const auto id = row[u"ID"_s];
    const auto number = id ? Text::parseInteger(*id, true) : std::nullopt;
    // Checked before signIn is called, so a row without a usable id fails without needing a
    // client.
    if (!number)
        throw DatadogError::invalid(u"This alert's row does not say which Datadog monitor it is."_s);
    return monitor(*number, row, signIn());
}

ItemDetail DatadogItems::incident(const SavedFields &row, const SignIn &signIn)
{
    const auto id = row[u"ID"_s];
    // The id becomes part of the request's path, so it has to pass the name check first.
    if (!id || !KeyValueFilters::isName(*id))
        throw DatadogError::invalid(u"This alert's row does not say which Datadog incident it is."_s);
    return incident(*id, signIn());
}

ItemDetail DatadogItems::series(const SavedFields &row, const SignIn &signIn, const ItemClock &clock)
{
    // Stays empty when the QUERY cell is absent and also when the constructor refuses its text, so
    // both cases end in the one error below. The cell normally holds what DatadogMetric::rebuilt
    // wrote, which that constructor reads back.
    std::optional<DatadogMetric> parsed;
    if (const auto query = row[u"QUERY"_s]) {
        try {
            parsed.emplace(*query);
        } catch (const QuenlarkError &) {
        }
    }
    if (!parsed)
        throw DatadogError::invalid(u"This alert's row does not say which metric it is."_s);
    return series(row, *parsed, signIn(), clock.now);
}
