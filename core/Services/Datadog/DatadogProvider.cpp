#include "Services/Datadog/DatadogProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind datadogKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                        QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                        qint64 interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"datadog"_s;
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

// The form's site: blank is US1; otherwise a raw value once trimmed and lower-cased.
DatadogSite datadogFormSite(const FormValues &values)
{
    const QString text = Text::trimmedWhitespaceAndNewlines(values.value(u"site"_s)).toLower();
    if (text.isEmpty())
        return DatadogSite::us1;
    if (const auto site = DatadogSites::fromRawValue(text))
        return *site;
    throw DatadogError::invalid(u"Pick the Datadog site you sign in to."_s);
}

QString datadogReadable(QString text)
{
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

struct DatadogValidation : Wire::Record<DatadogValidation> {
    std::optional<bool> valid;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"valid", &DatadogValidation::valid)); }
};

struct DatadogCurrentUser : Wire::Record<DatadogCurrentUser> {
    std::optional<QString> name, handle, email;
    std::optional<bool> serviceAccount;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field({u"data", u"attributes", u"name"}, &DatadogCurrentUser::name),
                            Wire::field({u"data", u"attributes", u"handle"}, &DatadogCurrentUser::handle),
                            Wire::field({u"data", u"attributes", u"email"}, &DatadogCurrentUser::email),
                            Wire::field({u"data", u"attributes", u"service_account"},
                                        &DatadogCurrentUser::serviceAccount));
    }
};

} // namespace

DatadogProvider::DatadogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : m_store(std::move(store)), m_http(std::move(http)), m_now(std::move(now))
{
}

const MonitorKind &DatadogProvider::monitors()
{
    static const MonitorKind k = datadogKind(
        u"datadog.monitors"_s, u"Monitors alerting"_s, u"A Datadog monitor goes to Alert or Warn."_s, u"bell.badge"_s,
        {u"ID"_s, u"STATE"_s}, u"state:alert,warn tag:env:prod"_s,
        u"state:alert, warn or nodata (several with commas; alert,warn unless given), and optionally tag:, one or "
        u"more, like tag:env:prod or tag:team:payments."_s,
        {u"monitor"_s, u"monitors"_s}, 60, u"{STATE} {NAME}"_s);
    // Up to three states, each a list of up to ten pages.
    static const MonitorKind budgeted = [] {
        MonitorKind made = k;
        made.budgetSeconds = 3 * 45;
        return made;
    }();
    return budgeted;
}

const MonitorKind &DatadogProvider::incidents()
{
    static const MonitorKind k = datadogKind(
        u"datadog.incidents"_s, u"Incidents"_s, u"An incident is declared, or raised to a higher severity."_s,
        u"flame"_s, {u"ID"_s, u"SEVERITY"_s}, u"severity:sev-1,sev-2 state:active,stable"_s,
        u"Optionally severity:sev-1 to sev-5 or unknown (several with commas) and state:active, stable or resolved "
        u"(active,stable unless given)."_s,
        {u"incident"_s, u"incidents"_s}, 120, u"{SEVERITY} {TITLE}"_s);
    return k;
}

const MonitorKind &DatadogProvider::metric()
{
    static const MonitorKind k = datadogKind(
        u"datadog.metric"_s, u"Metric threshold"_s, u"A metric crosses a threshold, host by host."_s,
        u"chart.xyaxis.line"_s, {u"SCOPE"_s}, u"avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80"_s,
        u"A metric monitor's query: avg, min, max, sum or last over last_5m (1m to 1d), a metric query, then >, >=, "
        u"< or <= and a number. Each series crossing it is a row."_s,
        {u"series"_s, u"series"_s}, 300, u"{SCOPE} {VALUE}"_s);
    return k;
}

std::unique_ptr<DatadogCheck> DatadogProvider::check(const QString &kind, const QString &body, const QDateTime &now)
{
    if (kind == monitors().id)
        return std::make_unique<DatadogMonitors>(DatadogFilters(kind, body));
    if (kind == incidents().id)
        return std::make_unique<DatadogIncidents>(DatadogFilters(kind, body));
    if (kind == metric().id)
        return std::make_unique<DatadogMetric>(body, now);
    throw DatadogError::unknownKind(kind);
}

const KindTable<DatadogClient> &DatadogProvider::kinds()
{
    const auto entry = [](const MonitorKind &(*kind)()) {
        ServiceKind<DatadogClient> made;
        made.kind = kind;
        const QString id = kind().id;
        made.parse = [id](const QString &text, const QDateTime &now) { return check(id, text, now); };
        return made;
    };
    static const KindTable<DatadogClient> table({entry(&monitors), entry(&incidents), entry(&metric)},
                                                [](const QString &kind) { throw DatadogError::unknownKind(kind); });
    return table;
}

QString DatadogProvider::id() const { return u"datadog"_s; }
QString DatadogProvider::name() const { return u"Datadog"_s; }
QString DatadogProvider::queryLanguage() const { return u"Datadog filters"_s; }
QList<MonitorKind> DatadogProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> DatadogProvider::fields() const
{
    QList<Choice> sites;
    for (const DatadogSite site : DatadogSites::allCases()) {
        if (site != DatadogSite::us1)
            sites.append(Choice{DatadogSites::rawValue(site), DatadogSites::title(site), std::nullopt});
    }
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"datadog"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"site"_s, u"Site"_s, DatadogSites::title(DatadogSite::us1),
                       u"The site you sign in to: its address is in your browser when you use Datadog."_s,
                       ConnectorField::Kind::choice(sites), false, std::nullopt, u"Account"_s),
        ConnectorField(u"apiKey"_s, u"API key"_s, u"Paste the API key"_s,
                       u"Organization Settings \u203A API Keys: copy an existing key (the Standard role may), or ask "
                       u"an admin for one: only admins create API keys."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
        ConnectorField(u"applicationKey"_s, u"Application key"_s, u"Paste the application key"_s,
                       u"Personal Settings \u203A Application Keys \u203A New Key. The key is yours and acts with "
                       u"your permissions. If you scope it, give it the scopes of the monitors you use:\n"
                       u"- monitors_read: monitors alerting.\n- incident_read: incidents.\n"
                       u"- timeseries_query: metric thresholds."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QList<Connector> DatadogProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        const QString raw = stored.settings.value(u"site"_s, u"us1"_s);
        const auto site = DatadogSites::fromRawValue(raw);
        list.append(Connector{id(), stored.name, site ? std::optional(DatadogSites::webHost(*site)) : std::nullopt,
                              stored.isDefault,
                              site ? std::nullopt
                                   : std::optional(u"Its Datadog site is not one this version knows. Add it again."_s)});
    }
    return list;
}

QString DatadogProvider::suggestedName(const FormValues &) const { return u"datadog"_s; }

ConnectorDraft DatadogProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const DatadogSite site = datadogFormSite(values);
    const DatadogKeys keys = DatadogKeys::fromValues(values);
    const QString name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        throw DatadogError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    if (site != DatadogSite::us1)
        draft.connector.settings.insert(u"site"_s, DatadogSites::rawValue(site));
    draft.secret = keys.secret();
    return draft;
}

ConnectorIdentity DatadogProvider::test(const FormValues &values) const
{
    const DatadogSite site = datadogFormSite(values);
    const DatadogKeys keys = DatadogKeys::fromValues(values);
    const DatadogClient client = DatadogAPI::client(site, keys, m_http);
    const QString label = DatadogSites::label(DatadogAPI::site(client));
    CheckScope check;
    try {
        (void)client.get<DatadogValidation>(u"api/v1/validate"_s, {}, std::nullopt);
    } catch (const HTTPFetchError &error) {
        if (error.kind() == HTTPFetchError::Kind::forbidden)
            throw DatadogError::apiKeyRefused(label);
        if (error.kind() == HTTPFetchError::Kind::unauthorized)
            throw DatadogError::keysRefused(label);
        throw;
    }
    DatadogCurrentUser user;
    try {
        user = client.get<DatadogCurrentUser>(u"api/v2/current_user"_s, {}, std::nullopt);
    } catch (const HTTPFetchError &error) {
        if (error.kind() == HTTPFetchError::Kind::forbidden)
            return ConnectorIdentity{{u"Keys accepted (a scoped application key)"_s, DatadogSites::title(site)},
                                     std::nullopt};
        if (error.kind() == HTTPFetchError::Kind::unauthorized)
            throw DatadogError::keysRefused(label);
        throw;
    }
    QStringList summary;
    if (user.name)
        summary.append(*user.name);
    if (user.email)
        summary.append(*user.email);
    else if (user.handle)
        summary.append(*user.handle);
    summary.append(DatadogSites::title(site));
    if (user.serviceAccount.value_or(false))
        summary.append(u"service account"_s);
    return ConnectorIdentity{summary, std::nullopt};
}

DatadogClient DatadogProvider::client(const std::optional<QString> &connectorName) const
{
    const auto stored = m_store.connector(id(), connectorName);
    if (!stored) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        throw DatadogError::noConnector(connectorName, names);
    }
    const auto site = DatadogSites::fromRawValue(stored->settings.value(u"site"_s, u"us1"_s));
    if (!site)
        throw DatadogError::invalid(u"Datadog connector \""_s + stored->name
                                    + u"\": its site is not one this version knows. Add it again."_s);
    const auto keys = DatadogKeys::fromSecret(m_store.secret(*stored));
    if (!keys || !keys->fitsHeaders())
        throw DatadogError::invalid(u"Datadog connector \""_s + stored->name
                                    + u"\": its saved keys cannot be read. Edit it and paste them again."_s);
    return DatadogAPI::client(*site, *keys, m_http);
}

QueryAnswer DatadogProvider::run(const WatchDefinition &definition, const QString &) const
{
    return kinds().answer(definition.kind, definition.body, m_now(),
                          [&] { return client(definition.connection); });
}

std::optional<QString> DatadogProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> DatadogProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        if (const auto site = DatadogSites::fromRawValue(stored->settings.value(u"site"_s, u"us1"_s)))
            facts.append({u"Site"_s, DatadogSites::label(*site)});
    }
    const QString text = Text::bodyOnOneLine(definition.body);
    std::unique_ptr<DatadogCheck> parsed;
    try {
        parsed = check(definition.kind, text);
    } catch (const QuenlarkError &) {
        if (!text.isEmpty())
            facts.append({u"Query"_s, text});
        return facts;
    }
    if (const auto *monitorsCheck = dynamic_cast<const DatadogMonitors *>(parsed.get())) {
        QStringList states;
        for (const QString &state : monitorsCheck->filters.states)
            states.append(state == u"nodata"_s ? u"No data"_s : datadogReadable(state));
        facts.append({u"States"_s, states.join(u", "_s)});
        facts.append({u"Tags"_s, monitorsCheck->filters.tags.isEmpty() ? u"Every monitor"_s
                                                                        : monitorsCheck->filters.tags.join(u", "_s)});
    } else if (const auto *incidentsCheck = dynamic_cast<const DatadogIncidents *>(parsed.get())) {
        QStringList severities, states;
        for (const QString &severity : incidentsCheck->filters.severities)
            severities.append(severity.toUpper());
        for (const QString &state : incidentsCheck->filters.states)
            states.append(datadogReadable(state));
        facts.append({u"Severity"_s, severities.isEmpty() ? u"Any"_s : severities.join(u", "_s)});
        facts.append({u"States"_s, states.join(u", "_s)});
    } else if (const auto *metricCheck = dynamic_cast<const DatadogMetric *>(parsed.get())) {
        facts.append({u"Metric"_s, metricCheck->query});
        facts.append({u"Alert when"_s, metricCheck->aggregator + u" over "_s + metricCheck->windowText + u' '
                                           + metricCheck->comparison + u' ' + metricCheck->thresholdText});
    }
    return facts;
}
