#include "Services/NewRelic/NewRelicProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind newRelicKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                         QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                         qint64 interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"newrelic"_s;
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

struct NewRelicForm {
    QString name;
    NewRelicRegion region = NewRelicRegion::us;
    qint64 account = 0;
    QString key;
};

// A whole account number of at least 1, or nothing.
std::optional<qint64> newRelicAccount(const QString &text)
{
    const auto value = Text::parseInteger(text, true);
    if (!value || *value < 1)
        return std::nullopt;
    return value;
}

NewRelicForm newRelicForm(const FormValues &values)
{
    NewRelicForm form;
    form.name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    const QString region = Text::trimmedWhitespaceAndNewlines(values.value(u"region"_s)).toLower();
    if (region.isEmpty() || region == u"us"_s)
        form.region = NewRelicRegion::us;
    else if (region == u"eu"_s)
        form.region = NewRelicRegion::eu;
    else
        throw NewRelicError::invalid(u"Pick the US or the EU region."_s);
    const QString account = Text::trimmedWhitespaceAndNewlines(values.value(u"account"_s));
    if (account.isEmpty())
        throw NewRelicError::invalid(u"Enter the account ID, a number like 1234567."_s);
    const auto number = newRelicAccount(account);
    if (!number)
        throw NewRelicError::invalid(account + u" is not an account ID: it is a number like 1234567."_s);
    form.account = *number;
    form.key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    if (auto problem = FormValueChecks::secretProblem(form.key, u"User key"_s))
        throw NewRelicError::invalid(*problem);
    if (!form.key.toUpper().startsWith(NewRelicRegions::userKeyPrefix()))
        throw NewRelicError::invalid(u"That is not a User key: a User key starts with "_s
                                     + NewRelicRegions::userKeyPrefix()
                                     + u". License and browser keys only send data."_s);
    return form;
}

struct NewRelicSaved {
    NewRelicRegion region;
    qint64 account;
};

std::optional<NewRelicSaved> newRelicSaved(const StoredConnector &stored)
{
    const auto region = NewRelicRegions::fromRawValue(stored.settings.value(u"region"_s, u"us"_s));
    const auto account = newRelicAccount(stored.settings.value(u"account"_s));
    if (!region || !account)
        return std::nullopt;
    return NewRelicSaved{*region, *account};
}

QString newRelicIncomplete(const QString &name)
{
    return u"The saved settings of "_s + name + u" are incomplete. Add it again."_s;
}

QString newRelicRegionName(NewRelicRegion region)
{
    return region == NewRelicRegion::eu ? u"EU region"_s : u"US region"_s;
}

QString newRelicReadable(const QString &word)
{
    QString text = word;
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

struct NewRelicIdentity : Wire::Record<NewRelicIdentity> {
    struct Account : Wire::Record<Account> {
        qint64 id = 0;
        std::optional<QString> name;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Account::id), Wire::field(u"name", &Account::name));
        }
    };
    std::optional<QString> name, email;
    std::optional<QList<Account>> accounts;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field({u"actor", u"user", u"name"}, &NewRelicIdentity::name),
                            Wire::field({u"actor", u"user", u"email"}, &NewRelicIdentity::email),
                            Wire::field({u"actor", u"accounts"}, &NewRelicIdentity::accounts));
    }
};

} // namespace

NewRelicProvider::NewRelicProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : m_store(std::move(store)), m_http(std::move(http)), m_now(std::move(now))
{
}

const MonitorKind &NewRelicProvider::nrql()
{
    static const MonitorKind k = newRelicKind(
        u"newrelic.nrql"_s, u"NRQL query"_s, u"Watch the rows an NRQL query returns."_s,
        u"chevron.left.forwardslash.chevron.right"_s, {},
        u"SELECT count(*) FROM TransactionError FACET appName SINCE 10 minutes ago"_s,
        u"NRQL, as in the query builder. Every row alerts when it first appears; name key columns (a FACET) so a "
        u"changing count is not a new row, or alert on the row count."_s,
        {u"row"_s, u"rows"_s}, 300, u"{facet}"_s);
    return k;
}

const MonitorKind &NewRelicProvider::issues()
{
    static const MonitorKind k = newRelicKind(
        u"newrelic.issues"_s, u"Open issues"_s, u"Alert issues of your account, as New Relic opens them."_s,
        u"exclamationmark.triangle"_s, {u"ID"_s, u"PRIORITY"_s}, u"priority:critical,high state:activated"_s,
        u"Optionally priority:critical, high, medium or low (several with commas) and state:activated (the default) "
        u"or created."_s,
        {u"issue"_s, u"issues"_s}, 60, u"{PRIORITY} {TITLE}"_s);
    return k;
}

NewRelicProvider::Runner NewRelicProvider::monitor(const QString &kind, const QString &body)
{
    if (kind == nrql().id) {
        const NewRelicNRQL query(body);
        return [query](const NewRelicClient &client, qint64 account, const QDateTime &) {
            return query.run(client, account);
        };
    }
    if (kind == issues().id) {
        const NewRelicIssues query{NewRelicIssueFilters(body)};
        return [query](const NewRelicClient &client, qint64 account, const QDateTime &now) {
            return query.run(client, account, now);
        };
    }
    throw NewRelicError::unknownKind(kind);
}

QString NewRelicProvider::id() const { return u"newrelic"_s; }
QString NewRelicProvider::name() const { return u"New Relic"_s; }
QString NewRelicProvider::queryLanguage() const { return u"NRQL"_s; }
QList<MonitorKind> NewRelicProvider::monitorKinds() const { return {nrql(), issues()}; }

QList<ConnectorField> NewRelicProvider::fields() const
{
    const QString us = NewRelicRegions::webHost(NewRelicRegion::us);
    const QString eu = NewRelicRegions::webHost(NewRelicRegion::eu);
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"newrelic"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"region"_s, u"Region"_s, u"US ("_s + us + u")"_s,
                       u"Where the account's data is: EU when you sign in at "_s + eu + u"."_s,
                       ConnectorField::Kind::choice({Choice{u"eu"_s, u"EU ("_s + eu + u")"_s, std::nullopt}}), false,
                       std::nullopt, u"Account"_s),
        ConnectorField(u"account"_s, u"Account ID"_s, u"1234567"_s,
                       u"The number beside the account name in New Relic's account picker. Test lists the accounts "
                       u"the key reaches."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"key"_s, u"User key"_s, NewRelicRegions::userKeyPrefix() + u"\u2026"_s,
                       us + u" \u203A your name \u203A API keys \u203A Create a key \u203A Key type: User. It acts as "
                            u"you, with your roles."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QList<Connector> NewRelicProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        const auto saved = newRelicSaved(stored);
        list.append(Connector{id(), stored.name,
                              saved ? std::optional(u"account "_s + QString::number(saved->account) + u" \u00B7 "_s
                                                    + newRelicRegionName(saved->region))
                                    : std::nullopt,
                              stored.isDefault, saved ? std::nullopt : std::optional(newRelicIncomplete(stored.name))});
    }
    return list;
}

QString NewRelicProvider::suggestedName(const FormValues &) const { return u"newrelic"_s; }

ConnectorDraft NewRelicProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const NewRelicForm form = newRelicForm(values);
    if (auto problem = LocalConnectorStore::nameProblem(form.name, others))
        throw NewRelicError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    draft.connector.settings.insert(u"account"_s, QString::number(form.account));
    if (form.region == NewRelicRegion::eu)
        draft.connector.settings.insert(u"region"_s, u"eu"_s);
    draft.secret = form.key;
    return draft;
}

ConnectorIdentity NewRelicProvider::test(const FormValues &values) const
{
    const NewRelicForm form = newRelicForm(values);
    const NewRelicClient client(form.region, AccessToken(form.key), m_http);
    CheckScope check;
    const auto identity = client.query<NewRelicIdentity>(
        u"{ actor { user { name email } accounts { id name } } }"_s, {}, std::nullopt);
    const QList<NewRelicIdentity::Account> accounts = identity.accounts.value_or(QList<NewRelicIdentity::Account>());
    for (const auto &account : accounts) {
        if (account.id != form.account)
            continue;
        QStringList summary;
        if (identity.name)
            summary.append(*identity.name);
        if (identity.email)
            summary.append(*identity.email);
        summary.append(u"Account "_s + QString::number(account.id)
                       + (account.name ? u" \u00B7 "_s + *account.name : QString()));
        summary.append(newRelicRegionName(form.region));
        return ConnectorIdentity{summary, std::nullopt};
    }
    QString sentence = u"This key cannot reach account "_s + QString::number(form.account) + u"."_s;
    if (accounts.isEmpty()) {
        sentence += u" It reaches no account in the "_s + newRelicRegionName(form.region) + u"."_s;
    } else {
        QStringList reached;
        for (const auto &account : accounts.mid(0, 10))
            reached.append(QString::number(account.id) + u" ("_s + account.name.value_or(u"unnamed"_s) + u")"_s);
        sentence += u" It reaches: "_s + reached.join(u", "_s) + u"."_s;
    }
    throw NewRelicError::invalid(sentence);
}

NewRelicProvider::Connection NewRelicProvider::client(const std::optional<QString> &connectorName) const
{
    const auto stored = m_store.connector(id(), connectorName);
    if (!stored) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        throw NewRelicError::noConnector(connectorName, names);
    }
    const auto saved = newRelicSaved(*stored);
    if (!saved)
        throw NewRelicError::invalid(newRelicIncomplete(stored->name));
    return Connection{NewRelicClient(saved->region, AccessToken(m_store.secret(*stored)), m_http), saved->account};
}

QueryAnswer NewRelicProvider::run(const WatchDefinition &definition, const QString &) const
{
    const Runner runner = monitor(definition.kind, definition.body);
    CheckScope check;
    const Connection connection = client(definition.connection);
    QueryAnswer answer;
    answer.result = runner(connection.client, connection.account, m_now());
    return answer;
}

std::optional<QString> NewRelicProvider::queryProblem(const QString &kind, const QString &query) const
{
    try {
        (void)monitor(kind, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QList<ItemDetailFact> NewRelicProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        if (const auto saved = newRelicSaved(*stored))
            facts.append({u"Account"_s, QString::number(saved->account) + u" \u00B7 "_s
                                            + (saved->region == NewRelicRegion::eu ? u"EU"_s : u"US"_s)});
    }
    const QString body = Text::bodyOnOneLine(definition.body);
    if (definition.kind == issues().id) {
        try {
            const NewRelicIssueFilters filters(body);
            QStringList states, priorities;
            for (const QString &state : filters.states)
                states.append(newRelicReadable(state));
            for (const QString &priority : filters.priorities)
                priorities.append(newRelicReadable(priority));
            facts.append({u"Issues"_s, states.join(u", "_s)});
            facts.append({u"Priority"_s, priorities.isEmpty() ? u"Any priority"_s : priorities.join(u", "_s)});
            return facts;
        } catch (const QuenlarkError &) {
        }
    }
    if (!body.isEmpty())
        facts.append({definition.kind == nrql().id ? u"NRQL"_s : u"Query"_s, body});
    return facts;
}
