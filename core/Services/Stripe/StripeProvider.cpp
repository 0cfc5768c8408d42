#include "Services/Stripe/StripeProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Stripe/StripeItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind stripeKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       QStringList identity, const QString &placeholder, const QString &hint,
                       MonitorKind::Noun noun, std::optional<qint64> interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"stripe"_s;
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

template <typename Monitor>
ServiceKind<StripeClient> stripeWindowKind(const MonitorKind &(*kind)(),
                                           std::function<std::optional<ItemDetail>(const SavedFields &)> item)
{
    return {kind,
            [](const QString &text, const QDateTime &now) -> std::unique_ptr<StripeMonitor> {
                return std::make_unique<Monitor>(text, now);
            },
            {},
            std::move(item),
            {}};
}

QString stripeModeOf(const StoredConnector &connector)
{
    return connector.settings.value(u"mode"_s) == u"test"_s ? u"Test mode"_s : u"Live mode"_s;
}

} // namespace

StripeProvider::StripeProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_now(std::move(now))
{
}

const MonitorKind &StripeProvider::failedPayments()
{
    static const MonitorKind kind = stripeKind(
        StripeKindIDs::failedPayments(), u"Failed payments"_s,
        u"A charge is declined or fails: a card, a renewal, a bank debit."_s,
        u"creditcard.trianglebadge.exclamationmark"_s, {u"ID"_s}, u"lookback:24h"_s,
        u"Optionally lookback: from 1h to 30d (24h unless given). Needs Charges: Read."_s,
        {u"failed payment"_s, u"failed payments"_s}, std::nullopt, u"{AMOUNT} {CUSTOMER} {FAILURE}"_s);
    return kind;
}

const MonitorKind &StripeProvider::disputes()
{
    static const MonitorKind kind = stripeKind(
        StripeKindIDs::disputes(), u"New disputes"_s, u"A customer disputes a payment with their bank."_s,
        u"exclamationmark.shield"_s, {u"ID"_s}, u"lookback:3d"_s,
        u"Optionally lookback: from 1h to 30d (3d unless given). Needs Disputes: Read."_s,
        {u"dispute"_s, u"disputes"_s}, std::nullopt, u"{AMOUNT} {REASON}"_s);
    return kind;
}

const MonitorKind &StripeProvider::subscriptions()
{
    static const MonitorKind kind = stripeKind(
        StripeKindIDs::subscriptions(), u"Subscriptions"_s, u"A subscription starts or is canceled."_s,
        u"arrow.triangle.2.circlepath"_s, {u"ID"_s, u"CHANGE"_s}, u"change:canceled"_s,
        u"Optionally change:new or canceled (both unless given) and lookback: from 1h to 30d (24h unless given). "_s
        u"Cancellations include those at the period's end. Needs Subscriptions: Read."_s,
        {u"subscription change"_s, u"subscription changes"_s}, std::nullopt, u"{CHANGE} {PLAN}"_s);
    return kind;
}

const MonitorKind &StripeProvider::payouts()
{
    static const MonitorKind kind = stripeKind(
        StripeKindIDs::payouts(), u"Failed payouts"_s, u"A payout to your bank fails."_s, u"building.columns"_s,
        {u"ID"_s}, u"lookback:7d"_s,
        u"Optionally lookback: from 1h to 30d (7d unless given). Needs Payouts: Read."_s,
        {u"failed payout"_s, u"failed payouts"_s}, 3600, u"{AMOUNT} {FAILURE}"_s);
    return kind;
}

const MonitorKind &StripeProvider::balance()
{
    static const MonitorKind kind = stripeKind(
        StripeKindIDs::balance(), u"Low balance"_s, u"The available balance drops below an amount."_s,
        u"chart.line.downtrend.xyaxis"_s, {u"CURRENCY"_s}, u"below:100 currency:usd"_s,
        u"below: an amount in the currency's own unit; optionally currency: (every currency unless given). "_s
        u"Needs Balance: Read."_s,
        {u"low balance"_s, u"low balances"_s}, 3600, u"{CURRENCY} {AVAILABLE}"_s);
    return kind;
}

const KindTable<StripeClient> &StripeProvider::kinds()
{
    static const KindTable<StripeClient> table(
        {
            stripeWindowKind<StripeFailedPayments>(&failedPayments, StripeItems::payment),
            stripeWindowKind<StripeDisputes>(&disputes, StripeItems::dispute),
            stripeWindowKind<StripeSubscriptions>(
                &subscriptions,
                [](const SavedFields &row) {
                    return StripeItems::subscription(row, QDateTime::currentDateTimeUtc());
                }),
            stripeWindowKind<StripePayouts>(&payouts, StripeItems::payout),
            {&balance,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<StripeMonitor> {
                 return std::make_unique<StripeBalance>(text);
             },
             {},
             StripeItems::balance,
             {}},
        },
        [](const QString &kind) { throw StripeError::unknownKind(kind); });
    return table;
}

std::optional<QString> StripeProvider::keyProblem(const QString &key)
{
    if (auto problem = FormValueChecks::secretProblem(key, u"restricted key"_s))
        return problem;
    if (key.startsWith(StripeNames::secretKeyPrefix()))
        return u"This is a secret key: it can do anything in your Stripe account, including refunds and payouts. "_s
               u"Create a restricted key ("_s
               + StripeNames::restrictedPrefix() + u"\u2026) with Read permissions only, under Developers \u203A API keys."_s;
    if (key.startsWith(StripeNames::publishableKeyPrefix()))
        return u"This is a publishable key: it cannot read your account. Create a restricted key ("_s
               + StripeNames::restrictedPrefix() + u"\u2026) under Developers \u203A API keys."_s;
    if (key.startsWith(StripeNames::liveKeyPrefix()) || key.startsWith(StripeNames::testKeyPrefix()))
        return std::nullopt;
    return u"A restricted key starts with "_s + StripeNames::liveKeyPrefix() + u" or "_s
           + StripeNames::testKeyPrefix() + u"."_s;
}

QString StripeProvider::id() const { return u"stripe"_s; }
QString StripeProvider::name() const { return u"Stripe"_s; }
QString StripeProvider::queryLanguage() const { return u"Stripe filters"_s; }
QList<MonitorKind> StripeProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> StripeProvider::fields() const
{
    const QString help =
        u"Create a restricted key: Stripe Dashboard \u203A Developers \u203A API keys \u203A Create restricted key. "_s
        u"Set Read on what your monitors watch, and None on the rest:\n"_s
        u"- Charges: failed payments.\n"_s
        u"- Disputes: new disputes.\n"_s
        u"- Subscriptions: subscriptions started or canceled.\n"_s
        u"- Payouts: failed payouts.\n"_s
        u"- Balance: low balance.\n"_s
        u"A secret key ("_s
        + StripeNames::secretKeyPrefix()
        + u") is refused: it can do anything in your account, including refunds and payouts."_s;
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"stripe"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"key"_s, u"Restricted key"_s, StripeNames::liveKeyPrefix() + u"\u2026"_s, help,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QString StripeProvider::suggestedName(const FormValues &values) const
{
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    return key.startsWith(StripeNames::testKeyPrefix()) && !key.startsWith(StripeNames::liveKeyPrefix())
               ? u"stripe-test"_s
               : u"stripe"_s;
}

ConnectorDraft StripeProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    if (auto problem = keyProblem(key))
        refuse(*problem);
    const QString name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings = {{u"mode"_s, StripeModes::raw(StripeModes::of(key))}};
    draft.secret = key;
    return draft;
}

QMap<QString, QString> StripeProvider::address(const FormValues &) const { return {}; }
QStringList StripeProvider::destinationFields() const { return {}; }
QString StripeProvider::tokenName() const { return u"restricted key"_s; }
QString StripeProvider::tokenField() const { return u"key"_s; }
void StripeProvider::refuse(const QString &sentence) const { throw StripeError::invalid(sentence); }

void StripeProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw StripeError::noConnector(name, available);
}

std::optional<QString> StripeProvider::detail(const StoredConnector &connector) const
{
    return stripeModeOf(connector);
}

StripeClient StripeProvider::client(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    const QString key = Text::trimmedWhitespaceAndNewlines(signedIn.token);
    // A key put in by hand is held to the same rule as a typed one: a
    // secret key never goes out, even to read.
    if (auto problem = keyProblem(key))
        refuse(u"Stripe connector \""_s + signedIn.connector.name + u"\": "_s + *problem);
    return StripeClient(key, m_http);
}

ConnectorIdentity StripeProvider::test(const FormValues &values) const
{
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    if (auto problem = keyProblem(key))
        refuse(*problem);
    CheckScope check;
    const StripeClient client(key, m_http);
    static const QList<std::pair<QString, QString>> probes{{u"Balance"_s, u"v1/balance"_s},
                                                           {u"Charges"_s, u"v1/charges"_s},
                                                           {u"Disputes"_s, u"v1/disputes"_s},
                                                           {u"Payouts"_s, u"v1/payouts"_s},
                                                           {u"Subscriptions"_s, u"v1/subscriptions"_s}};
    QStringList readable, unreadable;
    for (const auto &[permission, path] : probes) {
        QList<URLEncoding::QueryItem> query;
        if (path != u"v1/balance"_s)
            query.append({u"limit"_s, u"1"_s});
        try {
            const HTTPReply reply = client.rest().get(client.rest().url(path, query), std::nullopt);
            if (!JSONValue::parse(reply.body))
                throw HTTPFetchError::unreadable(u"Stripe's answer is not JSON"_s);
            readable.append(permission);
        } catch (const HTTPFetchError &error) {
            if (error.kind() != HTTPFetchError::Kind::forbidden)
                throw;
            unreadable.append(permission);
        }
    }
    if (readable.isEmpty())
        refuse(u"The key can read none of "_s + KeyValueFilters::list(unreadable)
               + u". Edit it in Stripe and set those you watch to Read."_s);
    QStringList lines{StripeModes::label(client.mode()), u"Reads "_s + readable.join(u", "_s)};
    if (!unreadable.isEmpty())
        lines.append(u"No access to "_s + unreadable.join(u", "_s));
    return ConnectorIdentity{lines, std::nullopt};
}

QueryAnswer StripeProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result =
        kinds().run(definition.kind, definition.body, m_now(), [&] { return client(definition.connection); });
    return answer;
}

std::optional<QString> StripeProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> StripeProvider::context(const WatchDefinition &definition) const
{
    const QString line = Text::bodyOnOneLine(definition.body);
    QList<ItemDetailFact> facts;
    if (const auto stored = store().connector(id(), definition.connection))
        facts.append({u"Account"_s, stored->name + u" \u00B7 "_s + stripeModeOf(*stored)});
    std::optional<StripeFilters> filters;
    try {
        filters = StripeFilters(definition.kind, line);
    } catch (const QuenlarkError &) {
        if (!line.isEmpty())
            facts.append({u"Query"_s, line});
        return facts;
    }
    const QString window = u"last "_s + StripeFilters::spoken(filters->lookbackHours);
    const QString &kind = definition.kind;
    if (kind == StripeKindIDs::disputes())
        facts.append({u"Watching"_s, u"Disputes opened, "_s + window});
    else if (kind == StripeKindIDs::failedPayments())
        facts.append({u"Watching"_s, u"Failed charges, "_s + window});
    else if (kind == StripeKindIDs::payouts())
        facts.append({u"Watching"_s, u"Failed payouts, "_s + window});
    else if (kind == StripeKindIDs::subscriptions()) {
        QStringList words;
        for (const QString &change : filters->changes)
            words.append(change == u"new"_s ? u"New"_s : u"Canceled"_s);
        facts.append({u"Watching"_s, words.join(u" and "_s) + u" subscriptions, "_s + window});
    } else {
        QString value;
        if (filters->below && filters->currency) {
            if (const auto minor = StripeMoney::minor(*filters->below, *filters->currency))
                value = StripeMoney::text(*minor, *filters->currency);
            else
                value = *filters->below + u" in any currency"_s;
        } else if (filters->below) {
            value = *filters->below + u" in any currency"_s;
        }
        facts.append({u"Alert below"_s, value});
    }
    return facts;
}

std::optional<ItemDetail> StripeProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail StripeProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    const SavedFields row(fields);
    const QString unknownRow = u"This alert's row does not say which Stripe item it is."_s;
    CheckScope check;
    if (kind == StripeKindIDs::balance()) {
        const auto currency = row[u"CURRENCY"_s];
        if (!currency)
            throw StripeError::invalid(unknownRow);
        return StripeItems::liveBalance(currency->toLower(), row, client(connector));
    }
    const auto id = row[u"ID"_s];
    if (!id || !KeyValueFilters::isName(*id))
        throw StripeError::invalid(unknownRow);
    const StripeClient opened = client(connector);
    if (kind == StripeKindIDs::failedPayments())
        return StripeItems::livePayment(*id, row, opened);
    if (kind == StripeKindIDs::disputes())
        return StripeItems::liveDispute(*id, row, opened);
    if (kind == StripeKindIDs::payouts())
        return StripeItems::livePayout(*id, row, opened);
    if (kind == StripeKindIDs::subscriptions())
        return StripeItems::liveSubscription(*id, row, opened, QDateTime::currentDateTimeUtc());
    throw StripeError::unknownKind(kind);
}
