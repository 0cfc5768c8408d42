/*
 * Plugs Datadog into the shared connector and monitor machinery. Saving the form yields an
 * optional site setting and one secret holding both keys; session turns these back into a client,
 * and identity tests that client with two requests. The kind table parses a monitor's text into a
 * check, and the cards parse the same text again to describe it. US1 is stored as no setting at
 * all, so the form, the saved settings and the code reading them must keep the same default.
 */
#include "Services/Datadog/DatadogProvider.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// The form's site: blank is US1; otherwise a raw value once trimmed and lower-cased.
DatadogSite datadogFormSite(const FormValues &values)
{
    const QString text = Text::trimmedWhitespaceAndNewlines(values.value(u"site"_s)).toLower();
    // Blank is an ordinary answer: the field is optional and its choices leave US1 out.
    if (text.isEmpty())
        return DatadogSite::us1;
    // Unknown text is refused instead of falling back to US1, since the keys would then go to a
    // site the user did not choose.
    if (const auto site = DatadogSites::fromRawValue(text))
        return *site;
    throw DatadogError::invalid(u"Pick the Datadog site you sign in to."_s);
}

// Works on its own copy. Underscores and hyphens become spaces and only the first letter is
// raised, so "in_progress" gives "In progress".
QString datadogReadable(QString text)
{
    text.replace(u'_', u' ').replace(u'-', u' ');
    // An empty string has no first character, and indexing it would be out of range.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Gives the validate request a type to decode into; identity goes by whether the request succeeds.
struct DatadogValidation : Wire::Record<DatadogValidation> {
    std::optional<bool> valid;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"valid", &DatadogValidation::valid)); }
};

// Every field is optional, so identity can build its summary from whichever ones the account has.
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

// The stored site ("us1" when missing); none when it is not one this version knows.
std::optional<DatadogSite> datadogSavedSite(const StoredConnector &connector)
{
    // The default must match datadogConnector, which writes no site for US1. It applies only when
    // the key is absent; a stored value that is not a known site gives none.
    return DatadogSites::fromRawValue(connector.settings.value(u"site"_s, u"us1"_s));
}

// The ids are shared by hand with other code: datadogFormSite reads "site", and datadogConnector
// lists "site", "apiKey" and "applicationKey". Renaming one here alone would break saving.
QList<ConnectorField> datadogFields()
{
    QList<Choice> sites;
    for (const DatadogSite site : DatadogSites::allCases()) {
        // US1 is what a blank field means, and its title is already given to the field itself, so
        // listing it would offer the same site twice.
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

// The site saved only when it is not US1; the pair kept as one secret.
ServiceConnector datadogConnector()
{
    // The first function gives the plain settings and the last one the secret, so the keys do not
    // end up among the settings. Both take the form's values, and a bad site throws from the
    // first.
    ServiceConnector shape = ServiceConnector::keyed(
        [](const FormValues &values) {
            const DatadogSite site = datadogFormSite(values);
            // A blank field and a typed "US1" both arrive as us1 and save the same empty map;
            // another site saves one entry, its raw value under "site".
            return site == DatadogSite::us1 ? QMap<QString, QString>()
                                            : QMap<QString, QString>{{u"site"_s, DatadogSites::rawValue(site)}};
        },
        {u"site"_s}, {u"apiKey"_s, u"applicationKey"_s},
        [](const FormValues &values) { return DatadogKeys::fromValues(values).secret(); });
    // An unknown site shows nothing here; unreadable makes the same test and supplies the message.
    shape.shown = [](const StoredConnector &connector) -> std::optional<QString> {
        const auto site = datadogSavedSite(connector);
        return site ? std::optional(DatadogSites::webHost(*site)) : std::nullopt;
    };
    shape.unreadable = [](const StoredConnector &connector) -> std::optional<QString> {
        // No value means the connector can be read; text is the reason it cannot.
        if (datadogSavedSite(connector))
            return std::nullopt;
        return u"Its Datadog site is not one this version knows. Add it again."_s;
    };
    return shape;
}

// Parses the text afresh, so a bad word throws here just as it does when the check is made.
// "state:alert,warn tag:env:prod" gives "Alert, Warn" and "env:prod".
QList<ItemDetailFact> datadogMonitorsCard(const QString &text)
{
    const auto filters = DatadogFilters::monitors(text);
    QStringList states;
    for (const QString &state : filters.states)
        states.append(state == u"nodata"_s ? u"No data"_s : datadogReadable(state));
    return {{u"States"_s, states.join(u", "_s)},
            {u"Tags"_s, filters.tags.isEmpty() ? u"Every monitor"_s : filters.tags.join(u", "_s)}};
}

// Severities are upper-cased instead of going through datadogReadable, which would turn sev-1 into
// "Sev 1" and not "SEV-1". An empty severity list means any, while states need no such fallback
// because a query without them gets active and stable.
QList<ItemDetailFact> datadogIncidentsCard(const QString &text)
{
    const auto filters = DatadogFilters::incidents(text);
    QStringList severities, states;
    for (const QString &severity : filters.severities)
        severities.append(severity.toUpper());
    for (const QString &state : filters.states)
        states.append(datadogReadable(state));
    return {{u"Severity"_s, severities.isEmpty() ? u"Any"_s : severities.join(u", "_s)},
            {u"States"_s, states.join(u", "_s)}};
}

QList<ItemDetailFact> datadogMetricCard(const QString &text)
{
    // No time is passed, because the card shows only the parsed parts and never runs the check.
    // With avg, > and 80 the second fact reads "avg over", the window's text, then "> 80".
    const DatadogMetric metric(text);
    return {{u"Metric"_s, metric.query},
            {u"Alert when"_s, metric.aggregator + u" over "_s + metric.windowText + u' ' + metric.comparison + u' '
                                  + metric.thresholdText}};
}

} // namespace

// The kind table is passed as a function, so it is built when first asked for. The HTTP object
// stays here for session to hand to each client.
DatadogProvider::DatadogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : ServiceProvider(std::move(store),
                      {.id = u"datadog"_s,
                       .name = u"Datadog"_s,
                       .queryLanguage = u"Datadog filters"_s,
                       .suggestedName = u"datadog"_s,
                       .connector = datadogConnector(),
                       .fields = datadogFields(),
                       .kinds = &kinds,
                       .connectorFacts = [](const StoredConnector &connector) -> QList<ItemDetailFact> {
                           // An unknown site gives no facts rather than an error, so the connector
                           // can still be listed.
                           if (const auto site = datadogSavedSite(connector))
                               return {{u"Site"_s, DatadogSites::label(*site)}};
                           return {};
                       },
                       .now = std::move(now)}),
      m_http(std::move(http))
{
}

const KindTable<DatadogClient> &DatadogProvider::kinds()
{
    // Built once, on the first call, and kept until the program ends, so references into it stay
    // valid. Each entry holds the kind's description, the parser that makes its check, its card,
    // the item made from a saved row and the live item that can sign in. The last function turns
    // an unknown kind into an error.
    static const KindTable<DatadogClient> table(
        {
            {MonitorKind{.id = u"datadog.monitors"_s,
                         .title = u"Monitors alerting"_s,
                         .subtitle = u"A Datadog monitor goes to Alert or Warn."_s,
                         .symbol = u"bell.badge"_s,
                         .identityColumns = {u"ID"_s, u"STATE"_s},
                         .queryPlaceholder = u"state:alert,warn tag:env:prod"_s,
                         .queryHint = u"state:alert, warn or nodata (several with commas; alert,warn unless given), and "_s
                                      u"optionally tag:, one or more, like tag:env:prod or tag:team:payments."_s,
                         .noun = {u"monitor"_s, u"monitors"_s},
                         .defaultInterval = 60,
                         .rowLine = u"{STATE} {NAME}"_s,
                         // Up to three states, each a list of up to ten pages.
                         .budgetSeconds = 3 * 45},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<DatadogCheck> {
                 // The text is parsed as the check is made, so a bad word throws before run can
                 // send a request. The time is ignored, as these filters hold none.
                 return std::make_unique<DatadogMonitors>(DatadogFilters::monitors(text));
             },
             datadogMonitorsCard, [](const SavedFields &row) { return DatadogItems::monitor(row); },
             [](const SavedFields &row, const DatadogItems::SignIn &signIn) { return DatadogItems::monitor(row, signIn); }},
            {MonitorKind{.id = u"datadog.incidents"_s,
                         .title = u"Incidents"_s,
                         .subtitle = u"An incident is declared, or raised to a higher severity."_s,
                         .symbol = u"flame"_s,
                         .identityColumns = {u"ID"_s, u"SEVERITY"_s},
                         .queryPlaceholder = u"severity:sev-1,sev-2 state:active,stable"_s,
                         .queryHint = u"Optionally severity:sev-1 to sev-5 or unknown (several with commas) and "_s
                                      u"state:active, stable or resolved (active,stable unless given)."_s,
                         .noun = {u"incident"_s, u"incidents"_s},
                         .defaultInterval = 120,
                         .rowLine = u"{SEVERITY} {TITLE}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<DatadogCheck> {
                 // Severity is part of the row's identity along with the ID, so an incident raised
                 // from SEV-2 to SEV-1 counts as a different row.
                 return std::make_unique<DatadogIncidents>(DatadogFilters::incidents(text));
             },
             datadogIncidentsCard, [](const SavedFields &row) { return DatadogItems::incident(row); },
             [](const SavedFields &row, const DatadogItems::SignIn &signIn) {
                 return DatadogItems::incident(row, signIn);
             }},
            {MonitorKind{.id = u"datadog.metric"_s,
                         .title = u"Metric threshold"_s,
                         .subtitle = u"A metric crosses a threshold, host by host."_s,
                         .symbol = u"chart.xyaxis.line"_s,
                         .identityColumns = {u"SCOPE"_s},
                         .queryPlaceholder = u"avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80"_s,
                         .queryHint = u"A metric monitor's query: avg, min, max, sum or last over last_5m (1m to 1d), "_s
                                      u"a metric query, then >, >=, < or <= and a number. Each series crossing it is a "_s
                                      u"row."_s,
                         .noun = {u"series"_s, u"series"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{SCOPE} {VALUE}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<DatadogCheck> {
                 // The one kind whose check takes the time. Its rows are identified by SCOPE
                 // alone, so a host whose value moves from 85 to 90 is still the same row.
                 return std::make_unique<DatadogMetric>(text, now);
             },
             datadogMetricCard, [](const SavedFields &row) { return DatadogItems::series(row); },
             [](const SavedFields &row, const DatadogItems::SignIn &signIn, const ItemClock &clock) {
                 // Takes a clock as well as the sign-in, unlike the other two kinds, because the
                 // live series view depends on the current time.
                 return DatadogItems::series(row, signIn, clock);
             }},
        },
        [](const QString &kind) { throw DatadogError::unknownKind(kind); });
    return table;
}

// These three look kinds up by their literal ids, so an id changed in the table must be changed
// here too.
const MonitorKind &DatadogProvider::monitors() { return kinds().at(u"datadog.monitors"_s).kind(); }
const MonitorKind &DatadogProvider::incidents() { return kinds().at(u"datadog.incidents"_s).kind(); }
const MonitorKind &DatadogProvider::metric() { return kinds().at(u"datadog.metric"_s).kind(); }

// Checks the site, then the keys, and builds the client only when both can be read, so a damaged
// connector fails with its own message before a request is made.
DatadogClient DatadogProvider::session(const SignIn &signIn) const
{
    const auto site = datadogSavedSite(signIn.connector);
    // Stops here instead of assuming US1, which would send the keys to a site they were not saved
    // for.
    if (!site)
        throw DatadogError::invalid(u"Datadog connector \""_s + signIn.connector.name
                                    + u"\": its site is not one this version knows. Add it again."_s);
    const auto keys = DatadogKeys::fromSecret(signIn.token);
    // The order matters: keys is dereferenced only once it is known to hold a value. Keys that can
    // be read but fail fitsHeaders get the same message.
    if (!keys || !keys->fitsHeaders())
        throw DatadogError::invalid(u"Datadog connector \""_s + signIn.connector.name
                                    + u"\": its saved keys cannot be read. Edit it and paste them again."_s);
    return DatadogAPI::client(*site, *keys, m_http);
}

// Makes two requests in a fixed order, because a 403 means something different in each: on
// validate it is a refused API key, on current_user a limit of the application key.
ConnectorIdentity DatadogProvider::identity(const DatadogClient &client) const
{
    const DatadogSite site = DatadogAPI::site(client);
    const QString label = DatadogSites::label(site);
    // The decoded reply is dropped on purpose; a request that does not throw is what counts as
    // accepted.
    try {
        (void)client.get<DatadogValidation>(u"api/v1/validate"_s, {}, std::nullopt);
    } catch (const HTTPFetchError &error) {
        if (error.kind() == HTTPFetchError::Kind::forbidden)
            throw DatadogError::apiKeyRefused(label);
        if (error.kind() == HTTPFetchError::Kind::unauthorized)
            throw DatadogError::keysRefused(label);
        // Other failures keep their own type and details, since a bare throw passes on the same
        // exception.
        throw;
    }
    // Declared outside the try because the summary below still needs it.
    DatadogCurrentUser user;
    try {
        user = client.get<DatadogCurrentUser>(u"api/v2/current_user"_s, {}, std::nullopt);
    } catch (const HTTPFetchError &error) {
        // The API key has already passed validate, so this is taken as a scoped application key
        // that may not read its user. The sign-in still succeeds, with a fixed text in place of
        // the name.
        if (error.kind() == HTTPFetchError::Kind::forbidden)
            return ConnectorIdentity{{u"Keys accepted (a scoped application key)"_s, DatadogSites::title(site)},
                                     std::nullopt};
        if (error.kind() == HTTPFetchError::Kind::unauthorized)
            throw DatadogError::keysRefused(label);
        throw;
    }
    // Goes from the person to the site. A user with a name, a handle and no email gives name,
    // handle, site title; with nothing known the site title remains, so the summary is never
    // empty.
    QStringList summary;
    if (user.name)
        summary.append(*user.name);
    if (user.email)
        summary.append(*user.email);
    else if (user.handle)
        summary.append(*user.handle);
    summary.append(DatadogSites::title(site));
    // A missing flag counts as an ordinary user.
    if (user.serviceAccount.value_or(false))
        summary.append(u"service account"_s);
    return ConnectorIdentity{summary, std::nullopt};
}
