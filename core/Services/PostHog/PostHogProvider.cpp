#include "Services/PostHog/PostHogProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind postHogKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                        QStringList identity, const QString &placeholder, const QString &hint,
                        MonitorKind::Noun noun, std::optional<qint64> interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"posthog"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = interval;
    k.rowLine = rowLine;
    return k;
}

const NameCache::Thing postHogProjectThing{u"posthog.project"_s};
const NameCache::Thing postHogInsightThing{u"posthog.insight"_s};

struct PostHogProjectWire : Wire::Record<PostHogProjectWire> {
    std::optional<qint64> id;
    std::optional<QString> name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PostHogProjectWire::id), Wire::field(u"name", &PostHogProjectWire::name));
    }
};

struct PostHogUserWire : Wire::Record<PostHogUserWire> {
    std::optional<QString> email;
    std::optional<QString> firstName;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"email", &PostHogUserWire::email),
                            Wire::field(u"first_name", &PostHogUserWire::firstName));
    }
};

struct PostHogListedInsight : Wire::Record<PostHogListedInsight> {
    qint64 id = 0;
    std::optional<QString> shortID;
    std::optional<QString> name;
    std::optional<QString> derivedName;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PostHogListedInsight::id),
                            Wire::field(u"short_id", &PostHogListedInsight::shortID),
                            Wire::field(u"name", &PostHogListedInsight::name),
                            Wire::field(u"derived_name", &PostHogListedInsight::derivedName));
    }
};

struct PostHogInsightPage : Wire::Record<PostHogInsightPage> {
    QList<PostHogListedInsight> results;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"results", &PostHogInsightPage::results)); }
};

bool postHogFilled(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// Steps shared by the draft and the sign-in test: the place and the trimmed key.
std::pair<PostHogPlace, QString> postHogFormAccess(const FormValues &values)
{
    const PostHogPlace place = PostHogPlace::from(values.value(u"address"_s));
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    if (auto problem = FormValueChecks::secretProblem(key, u"personal API key"_s))
        throw PostHogError::invalid(*problem);
    if (key.startsWith(PostHogProvider::projectKeyPrefix()))
        throw PostHogError::invalid(u"That is the project API key, which only sends events. Create a personal API key ("_s
                                    + PostHogProvider::personalKeyPrefix() + u"\u2026)."_s);
    return {place, key};
}

QString postHogNormalised(const PostHogPlace &place)
{
    QString text = place.host.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text + u"/project/"_s + place.project;
}

std::optional<PostHogPlace> postHogStoredPlace(const StoredConnector &stored)
{
    try {
        return PostHogPlace::from(stored.settings.value(u"address"_s));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

} // namespace

PostHogProvider::PostHogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                 NowFunction now)
    : m_store(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now))
{
}

QString PostHogProvider::personalKeyPrefix() { return u"phx_"_s; }
QString PostHogProvider::projectKeyPrefix() { return u"phc_"_s; }

const MonitorKind &PostHogProvider::hogql()
{
    static const MonitorKind k = postHogKind(
        u"posthog.hogql"_s, u"HogQL query"_s,
        u"Any SELECT on events, persons or sessions: each new row, or a count crossing a number."_s, u"tablecells"_s,
        {},
        u"SELECT event, count() AS n FROM events WHERE timestamp > now() - INTERVAL 1 HOUR GROUP BY event HAVING n > 1000"_s,
        u"HogQL, PostHog's SQL: SELECT or WITH only. Up to 100 rows unless the query sets a LIMIT. Runs on the "
        u"connector's project."_s,
        {u"row"_s, u"rows"_s}, 900, u"{EVENT} {N}"_s);
    return k;
}

const MonitorKind &PostHogProvider::insight()
{
    static const MonitorKind k = postHogKind(
        u"posthog.insight"_s, u"Insight threshold"_s, u"A saved Trends insight's number goes above or below a limit."_s,
        u"chart.line.uptrend.xyaxis"_s, {u"INSIGHT"_s, u"CONDITION"_s}, u"insight:AaVQ8Ijw above:1000"_s,
        u"insight: its short ID (after /insights/ in its address), then above: or below: a number; optionally "
        u"series:2. Its single number, else its latest point."_s,
        {u"crossing"_s, u"crossings"_s}, 900, u"{NAME} {VALUE}"_s);
    return k;
}

const MonitorKind &PostHogProvider::exceptions()
{
    static const MonitorKind k = postHogKind(
        u"posthog.exceptions"_s, u"New exceptions"_s, u"An error tracking issue seen for the first time."_s,
        u"exclamationmark.octagon"_s, {u"ISSUE_ID"_s}, u"lookback:24h"_s,
        u"Optionally lookback: 1h, 6h, 24h or 7d (24h unless given) and status: active, resolved or suppressed "
        u"(active unless given)."_s,
        {u"new exception"_s, u"new exceptions"_s}, std::nullopt, u"{NAME} {DESCRIPTION}"_s);
    return k;
}

std::unique_ptr<PostHogMonitor> PostHogProvider::monitor(const QString &kind, const QString &body, const QDateTime &now)
{
    if (kind == hogql().id)
        return std::make_unique<PostHogHogQL>(body);
    if (kind == insight().id)
        return std::make_unique<PostHogInsightThreshold>(body);
    if (kind == exceptions().id)
        return std::make_unique<PostHogExceptions>(PostHogFilters(kind, body), now);
    throw PostHogError::unknownKind(kind);
}

QString PostHogProvider::id() const { return u"posthog"_s; }
QString PostHogProvider::name() const { return u"PostHog"_s; }
QString PostHogProvider::queryLanguage() const { return u"HogQL"_s; }
QList<MonitorKind> PostHogProvider::monitorKinds() const { return {hogql(), insight(), exceptions()}; }

QList<ConnectorField> PostHogProvider::fields() const
{
    return {
        ConnectorField(u"address"_s, u"Project address"_s, u"https://"_s + PostHogHosts::usWeb() + u"/project/12345"_s,
                       u"Open your project in PostHog and copy the address: US Cloud, EU Cloud or your own host."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"posthog"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"key"_s, u"Personal API key"_s, personalKeyPrefix() + u"\u2026"_s,
                       u"Settings \u203A Personal API keys \u203A Create. Limit it to this project, with the scopes "
                       u"Project, Query, Insight and Error tracking set to Read. Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QList<Connector> PostHogProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        const auto place = postHogStoredPlace(stored);
        list.append(Connector{id(), stored.name, place ? std::optional(place->detail()) : std::nullopt, stored.isDefault,
                              place ? std::nullopt
                                    : std::optional(u"Its project address is missing; edit the connector."_s)});
    }
    return list;
}

QString PostHogProvider::suggestedName(const FormValues &values) const
{
    try {
        return u"posthog-"_s + PostHogPlace::from(values.value(u"address"_s)).project;
    } catch (const QuenlarkError &) {
        return u"posthog"_s;
    }
}

ConnectorDraft PostHogProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const auto [place, key] = postHogFormAccess(values);
    const QString name = Text::trimmedWhitespaces(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        throw PostHogError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings.insert(u"address"_s, postHogNormalised(place));
    draft.secret = key;
    return draft;
}

ConnectorIdentity PostHogProvider::test(const FormValues &values) const
{
    const auto [place, key] = postHogFormAccess(values);
    CheckScope scope;
    const PostHogClient client(place, key, m_http);
    const auto project = client.get<PostHogProjectWire>(u"api/projects/"_s + place.project, {},
                                                        u"Project "_s + place.project);
    if (m_names && project.name && !project.name->isEmpty())
        m_names->remember(project.name, place.project, postHogProjectThing, place.host.toString(QUrl::FullyEncoded));
    QStringList summary;
    try {
        const auto user = client.get<PostHogUserWire>(u"api/users/@me"_s, {}, u"Your user"_s);
        QStringList parts;
        if (postHogFilled(user.firstName))
            parts.append(*user.firstName);
        if (postHogFilled(user.email))
            parts.append(*user.email);
        if (!parts.isEmpty())
            summary.append(parts.join(u" \u00B7 "_s));
    } catch (const QuenlarkError &) {
        // Who the key belongs to is only a nicety.
    }
    summary.append(u"Project: "_s + (project.name ? *project.name : place.project) + u" \u00B7 "_s + place.host.host());
    QStringList missing;
    const auto scoped = [&](const QString &word, const std::function<void()> &ask) {
        try {
            ask();
        } catch (const PostHogError &error) {
            if (error.kind() != PostHogErrorKind::notAllowed)
                throw;
            missing.append(word);
        }
    };
    scoped(u"Query"_s, [&] { (void)PostHogHogQL(u"SELECT 1"_s).run(client); });
    scoped(u"Insight"_s, [&] { (void)client.get<PostHogInsightPage>(u"insights"_s, {{u"limit"_s, u"1"_s}}, u"Insights"_s); });
    if (!missing.isEmpty())
        summary.append(u"The key lacks "_s + missing.join(u" and "_s)
                       + u" read: HogQL and exceptions need Query, thresholds need Insight."_s);
    return ConnectorIdentity{summary, std::nullopt};
}

PostHogClient PostHogProvider::client(const std::optional<QString> &connectorName) const
{
    const auto stored = m_store.connector(id(), connectorName);
    if (!stored) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        throw PostHogError::noConnector(connectorName, names);
    }
    // Read again at every client build, so an address edited by hand to
    // plain http elsewhere never receives the key.
    const PostHogPlace place = PostHogPlace::from(stored->settings.value(u"address"_s));
    return PostHogClient(place, m_store.secret(*stored), m_http);
}

QueryAnswer PostHogProvider::run(const WatchDefinition &definition, const QString &) const
{
    const QDateTime now = m_now();
    const auto check = monitor(definition.kind, definition.body, now);
    CheckScope scope;
    const PostHogClient connection = client(definition.connection);
    QueryAnswer answer;
    answer.result = check->run(connection);
    if (definition.kind == insight().id && m_names && !answer.result.rows.isEmpty()) {
        const ResultRow &first = answer.result.rows.first();
        if (first.size() > 1 && first[0] && !first[0]->isEmpty() && first[1] && !first[1]->isEmpty())
            m_names->remember(first[1], first[0], postHogInsightThing, connection.place.host.toString(QUrl::FullyEncoded));
    }
    return answer;
}

std::optional<QString> PostHogProvider::queryProblem(const QString &kind, const QString &query) const
{
    try {
        (void)monitor(kind, query, m_now());
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QList<ItemDetailFact> PostHogProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    const QString text = Text::bodyOnOneLine(definition.body);
    std::optional<PostHogPlace> place;
    if (const auto stored = m_store.connector(id(), definition.connection))
        place = postHogStoredPlace(*stored);
    if (place) {
        const QString owner = place->host.toString(QUrl::FullyEncoded);
        const auto project = m_names ? m_names->name(place->project, postHogProjectThing, owner) : std::nullopt;
        facts.append({u"Project"_s, project ? *project + u" \u00B7 "_s + place->host.host() : place->detail()});
    }
    std::optional<PostHogFilters> filters;
    if (definition.kind == insight().id || definition.kind == exceptions().id) {
        try {
            filters.emplace(definition.kind, text);
        } catch (const QuenlarkError &) {
        }
    }
    if (filters && definition.kind == insight().id && filters->insight) {
        std::optional<QString> title;
        if (place && m_names)
            title = m_names->name(*filters->insight, postHogInsightThing, place->host.toString(QUrl::FullyEncoded));
        facts.append({u"Insight"_s, title.value_or(*filters->insight)});
        QString alerts = filters->comparison + u' ' + JSONValue::numberText(filters->threshold.value_or(0));
        if (filters->series != 1)
            alerts += u" \u00B7 series "_s + QString::number(filters->series);
        facts.append({u"Alerts"_s, alerts});
        return facts;
    }
    if (filters && definition.kind == exceptions().id) {
        QString status = filters->status;
        status.replace(u'_', u' ').replace(u'-', u' ');
        if (!status.isEmpty())
            status[0] = status[0].toUpper();
        facts.append({u"Watching"_s, status + u" issues first seen in "_s + filters->lookback});
        return facts;
    }
    if (!text.isEmpty())
        facts.append({definition.kind == hogql().id ? u"HogQL"_s : u"Query"_s, text});
    if (facts.isEmpty())
        facts.append({u"Connector"_s, definition.connection.value_or(u"default"_s)});
    return facts;
}

QList<Choice> PostHogProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name != u"insights"_s)
        throw PostHogError::invalid(u"PostHog has no list named "_s + list.name + u"."_s);
    const PostHogClient connection = client(connector);
    QList<URLEncoding::QueryItem> query{{u"saved"_s, u"true"_s}, {u"limit"_s, u"100"_s}};
    if (!list.search.isEmpty())
        query.append({u"search"_s, list.search});
    const auto page = connection.get<PostHogInsightPage>(u"insights"_s, query, u"Insights"_s);
    QList<Choice> choices;
    for (const PostHogListedInsight &each : page.results) {
        if (!each.shortID)
            continue;
        const QString title = postHogFilled(each.name) ? *each.name
                              : postHogFilled(each.derivedName) ? *each.derivedName
                                                                : *each.shortID;
        if (m_names)
            m_names->remember(title, each.shortID, postHogInsightThing, connection.place.host.toString(QUrl::FullyEncoded));
        choices.append(Choice{*each.shortID, title, *each.shortID});
    }
    return choices;
}
