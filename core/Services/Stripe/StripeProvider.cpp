/*
 * Connects a Stripe account to the monitors: it checks the key, opens a client with it, probes
 * what the key may read, and tables the kinds of watches with the functions that parse, describe
 * and show them. A typed key goes through draft, which keeps it as the secret and its mode as a
 * setting. Later session turns the stored token into a StripeClient, and identity runs its probes
 * on such a client. Both draft and session put the key through keyProblem first. The kind table is
 * one per process, while the HTTP fetcher is held by the provider and shared with its clients.
 */
#include "Services/Stripe/StripeProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Stripe/StripeItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// Any value other than "test", a missing setting included, reads as live mode.
QString stripeModeOf(const StoredConnector &connector)
{
    return connector.settings.value(u"mode"_s) == u"test"_s ? u"Test mode"_s : u"Live mode"_s;
}


// "last 24 hours": the look-back a window kind watches.
QString stripeWindow(const StripeFilters &filters)
{
    return u"last "_s + StripeFilters::spoken(filters.lookbackHours);
}

// The card of a kind that watches one kind of object over its look-back:
// "Disputes opened, last 3 days".
CardFacts stripeWindowCard(const StripeQuery &query, const QString &watching)
{
    // The lambda holds query by reference, and the cards it makes sit in the static kind table, so
    // the query passed in must live as long as that table. The watching text is copied.
    return [&query, watching](const QString &text) -> QList<ItemDetailFact> {
        return {{u"Watching"_s, watching + u", "_s + stripeWindow(StripeFilters(query, text))}};
    };
}

QList<ItemDetailFact> stripeSubscriptionsCard(const QString &text)
{
    const StripeFilters filters(StripeQueries::subscriptions(), text);
    QStringList words;
    // Any change other than "new" is worded as canceled. With the changes new and canceled over 24
    // hours, the line reads "New and Canceled subscriptions, last 24 hours".
    for (const QString &change : filters.changes)
        words.append(change == u"new"_s ? u"New"_s : u"Canceled"_s);
    return {{u"Watching"_s, words.join(u" and "_s) + u" subscriptions, "_s + stripeWindow(filters)}};
}

QList<ItemDetailFact> stripeBalanceCard(const QString &text)
{
    const StripeFilters filters(StripeQueries::balance(), text);
    QString value;
    // With both filters given, the amount goes to the currency's minor unit and back to text, so
    // the card shows it the way StripeMoney writes amounts. Without a below filter the value stays
    // empty, but the fact is still listed.
    if (filters.below && filters.currency) {
        if (const auto minor = StripeMoney::minor(*filters.below, *filters.currency))
            value = StripeMoney::text(*minor, *filters.currency);
        else
            value = *filters.below + u" in any currency"_s;
    } else if (filters.below) {
        value = *filters.below + u" in any currency"_s;
    }
    return {{u"Alert below"_s, value}};
}

using StripeSignIn = std::function<StripeClient()>;
using StripeLive = ItemDetail (*)(const QString &, const SavedFields &, const StripeClient &);

// Shares its name with the look-back text above; the explicit monitor type and the empty argument
// list select this one. Monitor must derive from StripeMonitor and be constructible from the query
// text and the current time.
template <typename Monitor>
ServiceKind<StripeClient>::Parser stripeWindow()
{
    return [](const QString &text, const QDateTime &now) -> std::unique_ptr<StripeMonitor> {
        return std::make_unique<Monitor>(text, now);
    };
}

// The live item of a row that names its object by "ID".
LiveDetail<StripeClient> stripeLive(StripeLive live)
{
    // The row must have an ID, because it is dereferenced here; the kinds that use this helper all
    // name ID as their identity column. Calling signIn here means a client is made when a live
    // item is requested, not when the table is built.
    return [live](const SavedFields &row, const StripeSignIn &signIn) { return live(*row[u"ID"_s], row, signIn()); };
}

QList<ConnectorField> stripeFields()
{
    // The permissions listed here are the same five that identity probes. A kind that reads
    // another Stripe object needs both lists extended.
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
    // The ids "name" and "key" are what draft and suggestedName look up, and "key" is also the
    // connector's token field. Rename them together.
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"stripe"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"key"_s, u"Restricted key"_s, StripeNames::liveKeyPrefix() + u"\u2026"_s, help,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

ServiceConnector stripeConnector()
{
    ServiceConnector shape = ServiceConnector::fixedHost(QString(), QString(), u"restricted key"_s);
    shape.shown = [](const StoredConnector &connector) { return std::optional<QString>(stripeModeOf(connector)); };
    shape.tokenField = u"key"_s;
    // The same check as in draft and session, so a key is refused with the same sentence wherever
    // it is entered.
    shape.tokenRefusal = StripeProvider::keyProblem;
    return shape;
}

} // namespace

// The kinds are passed as a function, not as a finished table, so the table is built when it is
// first asked for. Designated initializers must stay in the order the struct declares its members.
StripeProvider::StripeProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : ServiceProvider(std::move(store),
                      {.id = u"stripe"_s,
                       .name = u"Stripe"_s,
                       .queryLanguage = u"Stripe filters"_s,
                       .suggestedName = u"stripe"_s,
                       .connector = stripeConnector(),
                       .fields = stripeFields(),
                       .kinds = &kinds,
                       .connectorFacts =
                           [](const StoredConnector &stored) {
                               return QList<ItemDetailFact>{
                                   {u"Account"_s, stored.name + u" \u00B7 "_s + stripeModeOf(stored)}};
                           },
                       .now = std::move(now)}),
      m_http(std::move(http))
{
}

const KindTable<StripeClient> &StripeProvider::kinds()
{
    // Built on the first call and then kept for the life of the process. An entry is positional:
    // the description, the query parser, the card, the item made from a saved row, then the live
    // item, so a swapped pair shows the wrong view or does not compile. Subscriptions are
    // identified by ID and CHANGE together, which lets the start and the cancellation of one
    // subscription count as two rows; balances have no ID and go by CURRENCY.
    static const KindTable<StripeClient> table(
        {
            {MonitorKind{.id = StripeKindIDs::failedPayments(),
                         .title = u"Failed payments"_s,
                         .subtitle = u"A charge is declined or fails: a card, a renewal, a bank debit."_s,
                         .symbol = u"creditcard.trianglebadge.exclamationmark"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"lookback:24h"_s,
                         .queryHint = u"Optionally lookback: from 1h to 30d (24h unless given). Needs Charges: Read."_s,
                         .noun = {u"failed payment"_s, u"failed payments"_s},
                         .rowLine = u"{AMOUNT} {CUSTOMER} {FAILURE}"_s},
             stripeWindow<StripeFailedPayments>(), stripeWindowCard(StripeQueries::failedPayments(), u"Failed charges"_s), StripeItems::payment,
             stripeLive(StripeItems::livePayment), {u"ID"_s}},
            {MonitorKind{.id = StripeKindIDs::disputes(),
                         .title = u"New disputes"_s,
                         .subtitle = u"A customer disputes a payment with their bank."_s,
                         .symbol = u"exclamationmark.shield"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"lookback:3d"_s,
                         .queryHint = u"Optionally lookback: from 1h to 30d (3d unless given). Needs Disputes: Read."_s,
                         .noun = {u"dispute"_s, u"disputes"_s},
                         .rowLine = u"{AMOUNT} {REASON}"_s},
             stripeWindow<StripeDisputes>(), stripeWindowCard(StripeQueries::disputes(), u"Disputes opened"_s), StripeItems::dispute,
             stripeLive(StripeItems::liveDispute), {u"ID"_s}},
            {MonitorKind{.id = StripeKindIDs::subscriptions(),
                         .title = u"Subscriptions"_s,
                         .subtitle = u"A subscription starts or is canceled."_s,
                         .symbol = u"arrow.triangle.2.circlepath"_s,
                         .identityColumns = {u"ID"_s, u"CHANGE"_s},
                         .queryPlaceholder = u"change:canceled"_s,
                         .queryHint = u"Optionally change:new or canceled (both unless given) and lookback: from 1h to "_s
                                      u"30d (24h unless given). Cancellations include those at the period's end. Needs "_s
                                      u"Subscriptions: Read."_s,
                         .noun = {u"subscription change"_s, u"subscription changes"_s},
                         .rowLine = u"{CHANGE} {PLAN}"_s},
             stripeWindow<StripeSubscriptions>(), stripeSubscriptionsCard,
             [](const SavedFields &row) { return StripeItems::subscription(row, QDateTime::currentDateTimeUtc()); },
             [](const SavedFields &row, const StripeSignIn &signIn) {
                 // The clock is read inside the lambda, so the item is judged at the moment it is
                 // opened and not at the time the table was built.
                 return StripeItems::liveSubscription(*row[u"ID"_s], row, signIn(), QDateTime::currentDateTimeUtc());
             },
             {u"ID"_s}},
            {MonitorKind{.id = StripeKindIDs::payouts(),
                         .title = u"Failed payouts"_s,
                         .subtitle = u"A payout to your bank fails."_s,
                         .symbol = u"building.columns"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"lookback:7d"_s,
                         .queryHint = u"Optionally lookback: from 1h to 30d (7d unless given). Needs Payouts: Read."_s,
                         .noun = {u"failed payout"_s, u"failed payouts"_s},
                         .defaultInterval = 3600,
                         .rowLine = u"{AMOUNT} {FAILURE}"_s},
             stripeWindow<StripePayouts>(), stripeWindowCard(StripeQueries::payouts(), u"Failed payouts"_s), StripeItems::payout,
             stripeLive(StripeItems::livePayout), {u"ID"_s}},
            {MonitorKind{.id = StripeKindIDs::balance(),
                         .title = u"Low balance"_s,
                         .subtitle = u"The available balance drops below an amount."_s,
                         .symbol = u"chart.line.downtrend.xyaxis"_s,
                         .identityColumns = {u"CURRENCY"_s},
                         .queryPlaceholder = u"below:100 currency:usd"_s,
                         .queryHint = u"below: an amount in the currency's own unit; optionally currency: (every "_s
                                      u"currency unless given). Needs Balance: Read."_s,
                         .noun = {u"low balance"_s, u"low balances"_s},
                         .defaultInterval = 3600,
                         .rowLine = u"{CURRENCY} {AVAILABLE}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<StripeMonitor> {
                 // A balance has no look-back, so the current time is dropped.
                 return std::make_unique<StripeBalance>(text);
             },
             stripeBalanceCard, StripeItems::balance,
             [](const SavedFields &row, const StripeSignIn &signIn) {
                 const auto currency = row[u"CURRENCY"_s];
                 // The line after this dereferences the currency, so unknownRow has to leave by
                 // throwing. Calling kinds() from within its own table works only because the
                 // lambda runs after the table is built; a call during construction would re-enter
                 // the static's initialization.
                 if (!currency)
                     kinds().unknownRow();
                 // A row showing "USD" is looked up as "usd".
                 return StripeItems::liveBalance(currency->toLower(), row, signIn());
             }},
        },
        KindErrors<StripeError>{u"Stripe item"_s});
    return table;
}

std::optional<QString> StripeProvider::keyProblem(const QString &key)
{
    // The general checks on a secret come first, then the two key types that get their own
    // explanation, so that the generic sentence at the end is left for text that matches no known
    // prefix.
    if (auto problem = FormValueChecks::secretProblem(key, u"restricted key"_s))
        return problem;
    if (key.startsWith(StripeNames::secretKeyPrefix()))
        return u"This is a secret key: it can do anything in your Stripe account, including refunds and payouts. "_s
               u"Create a restricted key ("_s
               + StripeNames::restrictedPrefix() + u"\u2026) with Read permissions only, under Developers \u203A API keys."_s;
    if (key.startsWith(StripeNames::publishableKeyPrefix()))
        return u"This is a publishable key: it cannot read your account. Create a restricted key ("_s
               + StripeNames::restrictedPrefix() + u"\u2026) under Developers \u203A API keys."_s;
    // Acceptance goes by prefix alone. Which objects the key may read is found out in identity.
    if (key.startsWith(StripeNames::liveKeyPrefix()) || key.startsWith(StripeNames::testKeyPrefix()))
        return std::nullopt;
    return u"A restricted key starts with "_s + StripeNames::liveKeyPrefix() + u" or "_s
           + StripeNames::testKeyPrefix() + u"."_s;
}

QString StripeProvider::suggestedName(const FormValues &values) const
{
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    // The second test matters only if one prefix begins with the other; a live key then still gets
    // "stripe". An empty or unknown key gets "stripe" too.
    return key.startsWith(StripeNames::testKeyPrefix()) && !key.startsWith(StripeNames::liveKeyPrefix())
               ? u"stripe-test"_s
               : u"stripe"_s;
}

ConnectorDraft StripeProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString key = Text::trimmedWhitespaceAndNewlines(values.value(u"key"_s));
    // refuse must not return: the code below takes the key as accepted.
    if (auto problem = keyProblem(key))
        refuse(*problem);
    const QString name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    // The mode is derived from the key, not asked for, and stripeModeOf reads it back for display.
    // The key itself goes only into the secret, already trimmed.
    draft.connector.settings = {{u"mode"_s, StripeModes::raw(StripeModes::of(key))}};
    draft.secret = key;
    return draft;
}

StripeClient StripeProvider::session(const SignIn &signIn) const
{
    const QString key = Text::trimmedWhitespaceAndNewlines(signIn.token);
    // Here the sentence is prefixed with the connector's name, since it can appear far from the
    // form, where several Stripe connectors may exist.
    if (auto problem = keyProblem(key))
        refuse(u"Stripe connector \""_s + signIn.connector.name + u"\": "_s + *problem);
    return StripeClient(key, m_http);
}

ConnectorIdentity StripeProvider::identity(const StripeClient &client) const
{
    static const QList<std::pair<QString, QString>> probes{{u"Balance"_s, u"v1/balance"_s},
                                                           {u"Charges"_s, u"v1/charges"_s},
                                                           {u"Disputes"_s, u"v1/disputes"_s},
                                                           {u"Payouts"_s, u"v1/payouts"_s},
                                                           {u"Subscriptions"_s, u"v1/subscriptions"_s}};
    QStringList readable, unreadable;
    for (const auto &[permission, path] : probes) {
        QList<URLEncoding::QueryItem> query;
        // The balance is a single object and takes no limit. The others are lists, and one entry
        // is enough to learn whether reading is permitted.
        if (path != u"v1/balance"_s)
            query.append({u"limit"_s, u"1"_s});
        try {
            const HTTPReply reply = client.rest().get(client.rest().url(path, query), std::nullopt);
            // Thrown inside the try, this lands in the catch below, which passes it on because it
            // is not a forbidden answer.
            if (!JSONValue::parse(reply.body))
                throw HTTPFetchError::unreadable(u"Stripe's answer is not JSON"_s);
            readable.append(permission);
        } catch (const HTTPFetchError &error) {
            // Only a forbidden answer counts as a missing permission. A network failure or another
            // status ends the test, so an outage is not reported as a key without access.
            if (error.kind() != HTTPFetchError::Kind::forbidden)
                throw;
            unreadable.append(permission);
        }
    }
    if (readable.isEmpty())
        refuse(u"The key can read none of "_s + KeyValueFilters::list(unreadable)
               + u". Edit it in Stripe and set those you watch to Read."_s);
    // A key that reads only Balance and Charges gives three lines: the mode, "Reads Balance,
    // Charges" and "No access to Disputes, Payouts, Subscriptions". The names keep the order of
    // the probes.
    QStringList lines{StripeModes::label(client.mode()), u"Reads "_s + readable.join(u", "_s)};
    if (!unreadable.isEmpty())
        lines.append(u"No access to "_s + unreadable.join(u", "_s));
    return ConnectorIdentity{lines, std::nullopt};
}
