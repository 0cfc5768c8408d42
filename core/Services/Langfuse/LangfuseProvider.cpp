#include "Services/Langfuse/LangfuseProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind langfuseKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                         QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                         qint64 interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"langfuse"_s;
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

const NameCache::Thing langfuseProjectThing{u"langfuse.project"_s};

LangfusePlace langfuseFormPlace(const FormValues &values)
{
    return LangfusePlace::from(Text::trimmedWhitespaceAndNewlines(values.value(u"region"_s)),
                               Text::trimmedWhitespaceAndNewlines(values.value(u"address"_s)));
}

std::pair<QString, QString> langfuseFormKeys(const FormValues &values)
{
    const QString publicKey = Text::trimmedWhitespaceAndNewlines(values.value(u"publicKey"_s));
    const QString secretKey = Text::trimmedWhitespaceAndNewlines(values.value(u"secretKey"_s));
    const QString publicPrefix = LangfuseRegions::publicKeyPrefix();
    const QString secretPrefix = LangfuseRegions::secretKeyPrefix();
    if (publicKey.startsWith(secretPrefix))
        throw LangfuseError::invalid(u"That is the secret key: it goes in Secret key, and the public key ("_s
                                     + publicPrefix + u"\u2026) goes in Public key."_s);
    if (auto problem = FormValueChecks::secretProblem(publicKey, u"public key"_s))
        throw LangfuseError::invalid(*problem);
    if (auto problem = FormValueChecks::secretProblem(secretKey, u"secret key"_s))
        throw LangfuseError::invalid(*problem);
    if (secretKey.startsWith(publicPrefix))
        throw LangfuseError::invalid(u"That is the public key: paste the secret key ("_s + secretPrefix
                                     + u"\u2026), shown once beside it."_s);
    return {publicKey, secretKey};
}

QString langfuseTitle(const LangfusePlace &place)
{
    if (const auto region = place.region())
        return LangfuseRegions::title(*region);
    return place.host();
}

} // namespace

LangfuseProvider::LangfuseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                   NowFunction now)
    : m_store(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now))
{
}

const MonitorKind &LangfuseProvider::errors()
{
    static const MonitorKind k = langfuseKind(
        u"langfuse.errors"_s, u"LLM errors"_s, u"A generation, span or tool call is logged with level ERROR."_s,
        u"exclamationmark.bubble"_s, {u"ID"_s}, u"lookback:1h"_s,
        u"Optionally lookback: 1h, 6h, 24h or 7d (1h unless given), level:warning to take warnings too, and model:, "
        u"name:, trace: or environment:, several with commas."_s,
        {u"error"_s, u"errors"_s}, 300, u"{NAME} {MESSAGE}"_s);
    return k;
}

const MonitorKind &LangfuseProvider::cost()
{
    static const MonitorKind k = langfuseKind(
        u"langfuse.cost"_s, u"Cost over a limit"_s,
        u"What the project's LLM calls cost over a window goes above a number of dollars."_s,
        u"dollarsign.circle"_s, {u"SCOPE"_s, u"CONDITION"_s}, u"window:today above:50"_s,
        u"above: a number of dollars, window: 1h, 6h, 24h, 7d or today (24h unless given), optionally per:model or "
        u"per:trace for one number each, and model:, trace: or environment:. The Hobby plan allows 100 Metrics API "
        u"calls a day: hourly checks fit."_s,
        {u"crossing"_s, u"crossings"_s}, 3600, u"{SCOPE} {SHOWN}"_s);
    return k;
}

const MonitorKind &LangfuseProvider::latency()
{
    static const MonitorKind k = langfuseKind(
        u"langfuse.latency"_s, u"Slow LLM calls"_s,
        u"The p95 latency of generations over a window goes above a number of seconds."_s, u"tortoise"_s,
        {u"SCOPE"_s, u"CONDITION"_s}, u"window:1h above:10"_s,
        u"above: seconds (10, 1.5 or 800ms), window: 1h, 6h, 24h, 7d or today (1h unless given), optionally "
        u"per:model, per:name or per:trace, type:span or any (generation unless given), and model:, name:, trace: or "
        u"environment:. The Hobby plan allows 100 Metrics API calls a day: hourly checks fit."_s,
        {u"crossing"_s, u"crossings"_s}, 3600, u"{SCOPE} {SHOWN}"_s);
    return k;
}

const MonitorKind &LangfuseProvider::scores()
{
    static const MonitorKind k = langfuseKind(
        u"langfuse.scores"_s, u"Eval score below a limit"_s,
        u"A numeric score, from an evaluator, the API or an annotation, comes in below a number."_s,
        u"gauge.with.dots.needle.33percent"_s, {u"ID"_s}, u"score:helpfulness below:0.5"_s,
        u"score: its name and below: a number, optionally lookback: 1h, 6h, 24h or 7d (24h unless given), source: "
        u"api, eval or annotation, and environment:."_s,
        {u"low score"_s, u"low scores"_s}, 600, u"{SCORE} {VALUE}"_s);
    return k;
}

const MonitorKind &LangfuseProvider::feedback()
{
    static const MonitorKind k = langfuseKind(
        u"langfuse.feedback"_s, u"Negative user feedback"_s,
        u"A user's feedback score comes in with a value you call negative: 0, false, a thumbs down."_s,
        u"hand.thumbsdown"_s, {u"ID"_s}, u"score:user-feedback value:0"_s,
        u"value: the negative values, numbers, true or false, or categories, several with commas; score: its name "
        u"(user-feedback unless given); optionally lookback: (24h unless given) and environment:."_s,
        {u"feedback"_s, u"feedback"_s}, 600, u"{SCORE} {COMMENT}"_s);
    return k;
}

std::unique_ptr<LangfuseMonitor> LangfuseProvider::monitor(const QString &kind, const QString &query,
                                                           const QDateTime &now)
{
    if (kind == errors().id)
        return std::make_unique<LangfuseErrors>(LangfuseFilters(kind, query), now);
    if (kind != cost().id && kind != latency().id && kind != scores().id && kind != feedback().id)
        throw LangfuseError::unknownKind(kind);
    LangfuseFilters filters(kind, query);
    filters.required(kind);
    if (kind == cost().id || kind == latency().id)
        return std::make_unique<LangfuseMetric>(kind == cost().id ? LangfuseMetric::Measure::cost
                                                                  : LangfuseMetric::Measure::latency,
                                                filters, Text::whiteSpaceWords(query).join(u' '), now);
    return std::make_unique<LangfuseScores>(kind == feedback().id, filters, now);
}

std::optional<LangfusePlace> LangfuseProvider::place(const StoredConnector &connector)
{
    try {
        return LangfusePlace::from(connector.settings.value(u"region"_s), connector.settings.value(u"address"_s));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString LangfuseProvider::id() const { return u"langfuse"_s; }
QString LangfuseProvider::name() const { return u"Langfuse"_s; }
QString LangfuseProvider::queryLanguage() const { return u"Langfuse filters"_s; }
QList<MonitorKind> LangfuseProvider::monitorKinds() const { return {errors(), cost(), latency(), scores(), feedback()}; }

QList<ConnectorField> LangfuseProvider::fields() const
{
    QList<Choice> regions;
    for (const LangfuseRegion region : LangfuseRegions::allCases()) {
        if (region != LangfuseRegion::eu)
            regions.append(Choice{LangfuseRegions::rawValue(region), LangfuseRegions::title(region), std::nullopt});
    }
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"langfuse"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"region"_s, u"Cloud region"_s, LangfuseRegions::title(LangfuseRegion::eu),
                       u"Where your project lives: the address you sign in to."_s,
                       ConnectorField::Kind::choice(regions), false, std::nullopt, u"Project"_s),
        ConnectorField(u"address"_s, u"Self-hosted address"_s, u"https://langfuse.example.com"_s,
                       u"Only for your own Langfuse; it replaces the region. Leave empty for Langfuse Cloud."_s,
                       ConnectorField::Kind::identifier(), false, std::nullopt, u"Project"_s),
        ConnectorField(u"publicKey"_s, u"Public key"_s, LangfuseRegions::publicKeyPrefix() + u"\u2026"_s,
                       u"Project Settings \u203A API Keys \u203A Create new API keys. Only a project Owner or Admin "
                       u"can create them; a Member can only see the list."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Access"_s),
        ConnectorField(u"secretKey"_s, u"Secret key"_s, LangfuseRegions::secretKeyPrefix() + u"\u2026"_s,
                       u"Shown once, beside the public key. The pair can also write traces; Quenlark only reads (GET "
                       u"requests)."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

std::optional<QString> LangfuseProvider::listing(const StoredConnector &stored) const
{
    const auto where = place(stored);
    if (!where)
        return std::nullopt;
    QStringList parts;
    if (m_names) {
        if (const auto project = m_names->name(stored.settings.value(u"publicKey"_s), langfuseProjectThing, where->host()))
            parts.append(*project);
    }
    parts.append(where->host());
    return parts.join(u" \u00B7 "_s);
}

QList<Connector> LangfuseProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        const bool readable = place(stored).has_value();
        list.append(Connector{id(), stored.name, listing(stored), stored.isDefault,
                              readable ? std::nullopt
                                       : std::optional(u"Its Langfuse address or region cannot be read; edit the connector."_s)});
    }
    return list;
}

QString LangfuseProvider::suggestedName(const FormValues &) const { return u"langfuse"_s; }

ConnectorDraft LangfuseProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const LangfusePlace where = langfuseFormPlace(values);
    const auto [publicKey, secretKey] = langfuseFormKeys(values);
    const QString name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        throw LangfuseError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings.insert(u"publicKey"_s, publicKey);
    if (const auto region = where.region()) {
        if (*region != LangfuseRegion::eu)
            draft.connector.settings.insert(u"region"_s, LangfuseRegions::rawValue(*region));
    } else {
        draft.connector.settings.insert(u"address"_s, where.base.toString(QUrl::FullyEncoded));
    }
    draft.secret = secretKey;
    return draft;
}

ConnectorIdentity LangfuseProvider::test(const FormValues &values) const
{
    const LangfusePlace where = langfuseFormPlace(values);
    const auto [publicKey, secretKey] = langfuseFormKeys(values);
    CheckScope check;
    const LangfuseProject project = LangfuseClient(where, publicKey, secretKey, m_http).project();
    if (m_names && project.name && !project.name->isEmpty())
        m_names->remember(project.name, publicKey, langfuseProjectThing, where.host());
    QString line = u"Project: "_s + (project.name ? *project.name : project.id);
    if (project.organization && !Text::trimmedWhitespaceAndNewlines(*project.organization).isEmpty())
        line += u" \u00B7 "_s + *project.organization;
    return ConnectorIdentity{{line, langfuseTitle(where)}, std::nullopt};
}

LangfuseClient LangfuseProvider::client(const std::optional<QString> &connectorName) const
{
    const auto stored = m_store.connector(id(), connectorName);
    if (!stored) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        throw LangfuseError::noConnector(connectorName, names);
    }
    // The place is read again at every client build, so a stored address
    // edited by hand to plain http elsewhere never receives the keys.
    const auto where = place(*stored);
    const QString publicKey = Text::trimmedWhitespaceAndNewlines(stored->settings.value(u"publicKey"_s));
    if (!where || publicKey.isEmpty())
        throw LangfuseError::invalid(u"Langfuse connector \""_s + stored->name
                                     + u"\": its address or public key cannot be read. Edit it."_s);
    return LangfuseClient(*where, publicKey, m_store.secret(*stored), m_http);
}

QueryAnswer LangfuseProvider::run(const WatchDefinition &definition, const QString &) const
{
    const auto check = monitor(definition.kind, definition.body, m_now());
    CheckScope scope;
    return check->answer(client(definition.connection));
}

std::optional<QString> LangfuseProvider::queryProblem(const QString &kind, const QString &query) const
{
    try {
        (void)monitor(kind, query, m_now());
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QList<ItemDetailFact> LangfuseProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    const QString text = Text::bodyOnOneLine(definition.body);
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        if (const auto detail = listing(*stored))
            facts.append({u"Project"_s, *detail});
    }
    std::optional<LangfuseFilters> filters;
    try {
        filters.emplace(definition.kind, text);
    } catch (const QuenlarkError &) {
    }
    if (!filters) {
        if (!text.isEmpty())
            facts.append({u"Query"_s, text});
        else if (facts.isEmpty())
            facts.append({u"Connector"_s, definition.connection.value_or(u"default"_s)});
        return facts;
    }
    const QString window = filters->window == u"today"_s ? u"today"_s : u"over "_s + filters->window;
    const QString per = filters->per == u"project"_s ? QString() : u", per "_s + filters->per;
    const QString type = filters->type == u"any"_s ? QString() : u", "_s + filters->type + u"s"_s;
    const auto amount = [&](const std::function<QString(double)> &write) {
        return filters->threshold ? write(*filters->threshold) : u"a limit"_s;
    };
    const QString kind = definition.kind;
    if (kind == errors().id) {
        facts.append({u"Watching"_s, (filters->level == u"warning"_s ? u"Warnings and errors"_s : u"Errors"_s)
                                         + u" in the last "_s + filters->lookback});
    } else if (kind == cost().id) {
        facts.append({u"Alerts"_s, u"Cost above "_s + amount(&LangfuseFilters::dollars) + u' ' + window + per});
    } else if (kind == latency().id) {
        facts.append({u"Alerts"_s, u"p95 latency above "_s + amount(&LangfuseFilters::latency) + u' ' + window + type + per});
    } else if (kind == scores().id) {
        facts.append({u"Alerts"_s, filters->score.value_or(u"A score"_s) + u" below "_s
                                       + amount([](double v) { return JSONValue::numberText(v); }) + u", in "_s
                                       + filters->lookback});
    } else if (kind == feedback().id) {
        facts.append({u"Alerts"_s, filters->score.value_or(u"Feedback"_s) + u" is "_s
                                       + (filters->values.isEmpty() ? u"a negative value"_s
                                                                    : KeyValueFilters::list(filters->values))
                                       + u", in "_s + filters->lookback});
    }
    QStringList only;
    const std::pair<QString, QStringList> lists[] = {{u"model"_s, filters->models},
                                                     {u"name"_s, filters->names},
                                                     {u"trace"_s, filters->traces},
                                                     {u"environment"_s, filters->environments},
                                                     {u"source"_s, filters->sources}};
    for (const auto &[word, values] : lists) {
        if (!values.isEmpty())
            only.append(word + u' ' + values.join(u", "_s));
    }
    if (!only.isEmpty())
        facts.append({u"Only"_s, only.join(u" \u00B7 "_s)});
    return facts;
}
