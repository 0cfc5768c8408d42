#include "Services/NewRelic/NewRelicProvider.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

struct NewRelicForm {
    NewRelicRegion region = NewRelicRegion::us;
    qint64 account = 0;
};

// A whole account number of at least 1, or nothing.
std::optional<qint64> newRelicAccount(const QString &text)
{
    const auto value = Text::parseInteger(text, true);
    if (!value || *value < 1)
        return std::nullopt;
    return value;
}

// The form's region, then its account.
NewRelicForm newRelicPlace(const FormValues &values)
{
    NewRelicForm form;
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
    return form;
}

// The form's User key.
QString newRelicKey(const FormValues &values)
{
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    if (auto problem = FormValueChecks::secretProblem(key, u"User key"_s))
        throw NewRelicError::invalid(*problem);
    if (!key.toUpper().startsWith(NewRelicRegions::userKeyPrefix()))
        throw NewRelicError::invalid(u"That is not a User key: a User key starts with "_s
                                     + NewRelicRegions::userKeyPrefix()
                                     + u". License and browser keys only send data."_s);
    return key;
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

QList<ConnectorField> newRelicFields()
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

// The account and (only when EU) the region saved; the User key kept.
ServiceConnector newRelicConnector()
{
    ServiceConnector shape = ServiceConnector::keyed(
        [](const FormValues &values) {
            const NewRelicForm form = newRelicPlace(values);
            QMap<QString, QString> settings{{u"account"_s, QString::number(form.account)}};
            if (form.region == NewRelicRegion::eu)
                settings.insert(u"region"_s, u"eu"_s);
            return settings;
        },
        {u"region"_s, u"account"_s}, {u"key"_s}, newRelicKey);
    shape.shown = [](const StoredConnector &stored) -> std::optional<QString> {
        const auto saved = newRelicSaved(stored);
        if (!saved)
            return std::nullopt;
        return u"account "_s + QString::number(saved->account) + u" \u00B7 "_s + newRelicRegionName(saved->region);
    };
    shape.unreadable = [](const StoredConnector &stored) -> std::optional<QString> {
        if (newRelicSaved(stored))
            return std::nullopt;
        return newRelicIncomplete(stored.name);
    };
    return shape;
}

// A kind's run on the signed-in account.
template <typename Query>
class NewRelicMonitor final : public ServiceMonitor<NewRelicConnection> {
public:
    NewRelicMonitor(Query query, QDateTime now) : m_query(std::move(query)), m_now(std::move(now)) {}
    ResultSet run(const NewRelicConnection &connection) const override
    {
        if constexpr (requires { m_query.run(connection.client, connection.account, m_now); })
            return m_query.run(connection.client, connection.account, m_now);
        else
            return m_query.run(connection.client, connection.account);
    }

private:
    Query m_query;
    QDateTime m_now;
};

QList<ItemDetailFact> newRelicIssuesCard(const QString &text)
{
    const NewRelicIssueFilters filters(text);
    QStringList states, priorities;
    for (const QString &state : filters.states)
        states.append(newRelicReadable(state));
    for (const QString &priority : filters.priorities)
        priorities.append(newRelicReadable(priority));
    return {{u"Issues"_s, states.join(u", "_s)},
            {u"Priority"_s, priorities.isEmpty() ? u"Any priority"_s : priorities.join(u", "_s)}};
}

} // namespace

NewRelicProvider::NewRelicProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : ServiceProvider(std::move(store),
                      {.id = u"newrelic"_s,
                       .name = u"New Relic"_s,
                       .queryLanguage = u"NRQL"_s,
                       .suggestedName = u"newrelic"_s,
                       .connector = newRelicConnector(),
                       .fields = newRelicFields(),
                       .kinds = &kinds,
                       .connectorFacts = [](const StoredConnector &stored) -> QList<ItemDetailFact> {
                           if (const auto saved = newRelicSaved(stored))
                               return {{u"Account"_s, QString::number(saved->account) + u" \u00B7 "_s
                                                          + (saved->region == NewRelicRegion::eu ? u"EU"_s : u"US"_s)}};
                           return {};
                       },
                       .now = std::move(now)}),
      m_http(std::move(http))
{
}

const KindTable<NewRelicConnection> &NewRelicProvider::kinds()
{
    static const KindTable<NewRelicConnection> table(
        {
            {MonitorKind{.id = u"newrelic.nrql"_s,
                         .title = u"NRQL query"_s,
                         .subtitle = u"Watch the rows an NRQL query returns."_s,
                         .symbol = u"chevron.left.forwardslash.chevron.right"_s,
                         .identityColumns = {},
                         .queryPlaceholder = u"SELECT count(*) FROM TransactionError FACET appName SINCE 10 minutes ago"_s,
                         .queryHint = u"NRQL, as in the query builder. Every row alerts when it first appears; name key "_s
                                      u"columns (a FACET) so a changing count is not a new row, or alert on the row "_s
                                      u"count."_s,
                         .noun = {u"row"_s, u"rows"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{facet}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<NewRelicConnection>> {
                 return std::make_unique<NewRelicMonitor<NewRelicNRQL>>(NewRelicNRQL(text), now);
             },
             queryCard(u"NRQL"_s)},
            {MonitorKind{.id = u"newrelic.issues"_s,
                         .title = u"Open issues"_s,
                         .subtitle = u"Alert issues of your account, as New Relic opens them."_s,
                         .symbol = u"exclamationmark.triangle"_s,
                         .identityColumns = {u"ID"_s, u"PRIORITY"_s},
                         .queryPlaceholder = u"priority:critical,high state:activated"_s,
                         .queryHint = u"Optionally priority:critical, high, medium or low (several with commas) and "_s
                                      u"state:activated (the default) or created."_s,
                         .noun = {u"issue"_s, u"issues"_s},
                         .defaultInterval = 60,
                         .rowLine = u"{PRIORITY} {TITLE}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<NewRelicConnection>> {
                 return std::make_unique<NewRelicMonitor<NewRelicIssues>>(NewRelicIssues{NewRelicIssueFilters(text)},
                                                                         now);
             },
             newRelicIssuesCard, [](const SavedFields &row) { return NewRelicItems::issue(row, std::nullopt); },
             [](const SavedFields &row, const std::function<NewRelicConnection()> &signIn, const ItemClock &clock) {
                 return NewRelicItems::issue(row, signIn, clock);
             },
             {u"ID"_s}, false},
        },
        KindErrors<NewRelicError>{u"New Relic issue"_s});
    return table;
}

NewRelicConnection NewRelicProvider::session(const SignIn &signIn) const
{
    const auto saved = newRelicSaved(signIn.connector);
    if (!saved)
        throw NewRelicError::invalid(newRelicIncomplete(signIn.connector.name));
    return NewRelicConnection{NewRelicClient(saved->region, AccessToken(signIn.token), m_http), saved->account};
}

ConnectorIdentity NewRelicProvider::identity(const NewRelicConnection &connection) const
{
    const NewRelicClient &client = connection.client;
    const auto identity = client.query<NewRelicIdentity>(
        u"{ actor { user { name email } accounts { id name } } }"_s, {}, std::nullopt);
    const QList<NewRelicIdentity::Account> accounts = identity.accounts.value_or(QList<NewRelicIdentity::Account>());
    for (const auto &account : accounts) {
        if (account.id != connection.account)
            continue;
        QStringList summary;
        if (identity.name)
            summary.append(*identity.name);
        if (identity.email)
            summary.append(*identity.email);
        summary.append(u"Account "_s + QString::number(account.id)
                       + (account.name ? u" \u00B7 "_s + *account.name : QString()));
        summary.append(newRelicRegionName(client.region));
        return ConnectorIdentity{summary, std::nullopt};
    }
    QString sentence = u"This key cannot reach account "_s + QString::number(connection.account) + u"."_s;
    if (accounts.isEmpty()) {
        sentence += u" It reaches no account in the "_s + newRelicRegionName(client.region) + u"."_s;
    } else {
        QStringList reached;
        for (const auto &account : accounts.mid(0, 10))
            reached.append(QString::number(account.id) + u" ("_s + account.name.value_or(u"unnamed"_s) + u")"_s);
        sentence += u" It reaches: "_s + reached.join(u", "_s) + u"."_s;
    }
    throw NewRelicError::invalid(sentence);
}
