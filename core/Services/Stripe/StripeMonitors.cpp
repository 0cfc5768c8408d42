/*
 * Turns the text of a Stripe alert query into checked filters, asks Stripe for the objects they
 * select and flattens those into result rows. A monitor's constructor parses the query and throws
 * on bad input, so an invalid query stops before any request is made. Its run() then fetches
 * through the client, builds the cells and reports whether the answer was cut short. Cells are
 * matched to columns by position alone, so each rows.append must follow the order of the same
 * class's columns(). The forms at the end go through the same parser, which keeps the editor and
 * the monitors agreed on what a query means.
 */
#include "Services/Stripe/StripeMonitors.h"

#include "Connectors/KeyValueFilters.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- filters

const StripeQuery &StripeQueries::failedPayments()
{
    // Built on the first call and kept for the life of the process, so callers may hold the
    // reference. The lookback stays at the struct's 24 hours.
    static const StripeQuery query{.kind = StripeKindIDs::failedPayments(), .keys = {u"lookback"_s}};
    return query;
}

const StripeQuery &StripeQueries::disputes()
{
    static const StripeQuery query{.kind = StripeKindIDs::disputes(), .keys = {u"lookback"_s}, .defaultHours = 72};
    return query;
}

const StripeQuery &StripeQueries::subscriptions()
{
    static const StripeQuery query{.kind = StripeKindIDs::subscriptions(), .keys = {u"change"_s, u"lookback"_s}};
    return query;
}

const StripeQuery &StripeQueries::payouts()
{
    static const StripeQuery query{.kind = StripeKindIDs::payouts(), .keys = {u"lookback"_s}, .defaultHours = 168};
    return query;
}

const StripeQuery &StripeQueries::balance()
{
    // A balance is a present state, so there is no lookback word here and the inherited 24 hours
    // play no part in its run().
    static const StripeQuery query{
        .kind = StripeKindIDs::balance(), .keys = {u"below"_s, u"currency"_s}, .needsBelow = true};
    return query;
}

const StripeQuery &StripeQuery::of(const QString &kind)
{
    using namespace StripeQueries;
    // A new kind must be added to this list as well as given its own function, or looking it up by
    // id fails and its default lookback falls back to 24.
    return KindQueries::of<StripeError>({&failedPayments(), &disputes(), &subscriptions(), &payouts(), &balance()},
                                        kind);
}

int StripeLookbackHours::defaultHours(const QString &kindID)
{
    try {
        return int(StripeQuery::of(kindID).defaultHours);
    } catch (const StripeError &) {
        // An unknown kind gets the common default instead of an error, so a form can still be
        // shown for it.
        return 24;
    }
}

namespace {

// "24h", "3d": the hours, range-checked on the digits before any
// multiplication, so no count of days can overflow.
qint64 stripeLookbackHours(const QString &value)
{
    // Lowercased for the unit alone, so 24H and 3D are read like 24h and 3d, while messages quote
    // the value as it was typed.
    const QString lowered = value.toLower();
    const QString notATime = u"lookback:"_s + value + u" is not a time like lookback:24h or lookback:3d."_s;
    // One digit and a unit are the least that can be read; the check also keeps back() off an
    // empty string.
    if (lowered.size() < 2)
        throw StripeError::invalid(notATime);
    const QChar unit = lowered.back();
    QString number = value.left(value.size() - 1);
    if (unit != u'h' && unit != u'd')
        throw StripeError::invalid(notATime);
    // The sign is taken off before the digit check so that -5h is reported as out of range and not
    // as malformed. A plus is simply dropped: +5h reads as 5h.
    bool negative = false;
    if (number.startsWith(u'+') || number.startsWith(u'-')) {
        negative = number.front() == u'-';
        number.remove(0, 1);
    }
    if (number.isEmpty())
        throw StripeError::invalid(notATime);
    // ASCII digits only, so 1.5d and digits of other scripts are refused before the conversion.
    for (QChar c : number) {
        if (c < u'0' || c > u'9')
            throw StripeError::invalid(notATime);
    }
    const QString outside = u"lookback:"_s + value + u" is outside 1h to 30d."_s;
    // Leading zeros go before the length check, so 00024h still counts as two digits. One digit is
    // kept: 000h becomes 0 and fails the range below.
    while (number.size() > 1 && number.front() == u'0')
        number.remove(0, 1);
    // Four digits at most means the product below cannot exceed 9999 * 24 = 239976.
    if (negative || number.size() > 4)
        throw StripeError::invalid(outside);
    const qint64 hours = number.toLongLong() * (unit == u'd' ? 24 : 1);
    // 720 hours are 30 days: 30d gives 720 and passes, 31d gives 744 and is refused.
    if (hours < 1 || hours > 720)
        throw StripeError::invalid(outside);
    return hours;
}

} // namespace

StripeFilters::StripeFilters(const StripeQuery &query, const QString &body, bool complete)
{
    const KeyValueFilters parsed = KeyValueFilters::parse<StripeError>(body, query.keys, {}, {}, u"lookback:24h"_s);
    // The kind's default goes in first and is replaced only when the query names a lookback, so an
    // empty disputes query gets 72.
    lookbackHours = query.defaultHours;
    if (const auto value = parsed.first(u"lookback"_s))
        lookbackHours = stripeLookbackHours(*value);
    if (parsed.first(u"change"_s)) {
        const QStringList pieces = parsed.items(u"change"_s, {u"new"_s, u"canceled"_s});
        // Rebuilt in a fixed order, new before canceled, whatever order the query used. Repeats
        // collapse too, so two queries that mean the same compare equal. Without a change word
        // both stay selected.
        changes.clear();
        for (const QString &word : {u"new"_s, u"canceled"_s}) {
            if (pieces.contains(word))
                changes.append(word);
        }
    }
    // Read before the threshold, because the threshold is checked in this currency.
    if (const auto value = parsed.first(u"currency"_s)) {
        // Stored in lowercase, the form in which Stripe sends its codes, since the balance monitor
        // compares the two exactly.
        const QString code = value->toLower();
        bool letters = code.size() == 3;
        for (QChar c : code)
            letters = letters && c >= u'a' && c <= u'z';
        if (!letters)
            throw StripeError::invalid(u"currency:"_s + code + u" is not a three-letter currency code, like currency:usd."_s);
        currency = code;
    }
    // Checked as an amount of the named currency, or of usd when none is named, but kept as text.
    // The balance monitor converts it again for each currency it meets.
    if (const auto value = parsed.first(u"below"_s)) {
        if (!StripeMoney::minor(*value, currency.value_or(u"usd"_s)))
            throw StripeError::invalid(u"below:"_s + *value + u" is not an amount, like below:100 or below:99.50."_s);
        below = *value;
    } else if (query.needsBelow && complete) {
        // Reached only for a kind that needs a threshold; a form still being filled passes
        // complete as false and gets past this.
        throw StripeError::invalid(u"Say how low the balance may go: below:100, in the currency's own unit."_s);
    }
}

QString StripeFilters::hoursText(qint64 hours)
{
    // Up to 24 the text stays in hours, so one day is written 24h and not 1d. Above that whole
    // days shorten: 72 gives 3d, 168 gives 7d, 100 stays 100h. The parser reads each of these back
    // to the same number.
    if (hours < 25 || hours % 24 != 0)
        return QString::number(hours) + u'h';
    return QString::number(hours / 24) + u'd';
}

QString StripeFilters::spoken(qint64 hours)
{
    // One hour comes out as the bare word, without a number.
    if (hours % 24 != 0)
        return hours == 1 ? u"hour"_s : QString::number(hours) + u" hours"_s;
    // One day is spoken in hours, which also avoids the wording "1 days".
    if (hours == 24)
        return u"24 hours"_s;
    return QString::number(hours / 24) + u" days"_s;
}

// ---------------------------------------------------------------- records

std::optional<QString> StripeCharge::payer() const
{
    // Email addresses come first and the bare customer id last, so the cell names a person where
    // the charge allows it.
    if (billing && billing->email)
        return billing->email;
    if (receiptEmail)
        return receiptEmail;
    if (billing && billing->name)
        return billing->name;
    return StripeRefs::id(customer);
}

std::optional<QString> StripeCharge::method() const
{
    if (!details)
        return std::nullopt;
    // The digits decide whether the card wording is used. A card without them falls through to the
    // plain type, while one with digits but no brand is still labelled Card.
    if (details->card && details->card->last4) {
        const QString label = details->card->brand ? StripeNames::readable(*details->card->brand) : u"Card"_s;
        return label + u" \u2022\u2022\u2022\u2022 "_s + *details->card->last4;
    }
    if (details->type)
        return StripeNames::readable(*details->type);
    return std::nullopt;
}

std::optional<QString> StripeSubscription::plan() const
{
    if (!items || items->data.isEmpty())
        return std::nullopt;
    // The first item alone supplies the name and price; if it has no price the whole plan is
    // empty, even when later items have one.
    const auto &price = items->data.first().price;
    if (!price)
        return std::nullopt;
    QStringList parts;
    if (price->nickname)
        parts.append(*price->nickname);
    // Both are needed to write an amount. Stripe leaves the unit amount out for prices such as
    // tiered ones, and then the nickname can stand alone.
    if (price->unitAmount && price->currency) {
        QString text = StripeMoney::text(*price->unitAmount, *price->currency);
        if (price->recurring && price->recurring->interval) {
            // A missing count means one. With 2000 usd per month, a count of 1 gives "$20.00 /
            // month" and 3 gives "$20.00 every 3 months".
            const qint64 count = price->recurring->intervalCount.value_or(1);
            if (count < 2)
                text += u" / "_s + *price->recurring->interval;
            else
                text += u" every "_s + QString::number(count) + u' ' + *price->recurring->interval + u's';
        }
        parts.append(text);
    }
    // The first item is already described, so three items add "+ 2 more".
    if (items->data.size() >= 2)
        parts.append(u"+ "_s + QString::number(items->data.size() - 1) + u" more"_s);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

// ---------------------------------------------------------------- monitors

namespace {

ResultCell stripeUpper(const QString &code) { return code.toUpper(); }

// Makes every column text except those also named in times. The names must match exactly: a time
// name with no twin in names has no effect.
QList<ResultColumn> stripeColumns(std::initializer_list<const char16_t *> names,
                                  std::initializer_list<const char16_t *> times)
{
    QList<ResultColumn> list;
    for (const char16_t *name : names) {
        bool time = false;
        // Compared through views because comparing the raw pointers would test addresses, not
        // characters.
        for (const char16_t *each : times)
            time = time || QStringView(each) == QStringView(name);
        list.append({QString::fromUtf16(name), time ? u"timestamp_ltz"_s : u"text"_s});
    }
    return list;
}

} // namespace

StripeWindowMonitor::StripeWindowMonitor(const StripeQuery &kind, const QString &query, const QDateTime &now)
    : filters(kind, query), now(now)
{
}

qint64 StripeWindowMonitor::since() const
{
    // Truncated toward zero to the whole second.
    const qint64 ms = now.toMSecsSinceEpoch();
    // For example, 1700000000900 ms with a 24-hour lookback gives 1700000000 - 86400 = 1699913600.
    return ms / 1000 - filters.lookbackHours * 3600;
}

StripeFailedPayments::StripeFailedPayments(const QString &query, const QDateTime &now)
    : StripeWindowMonitor(StripeQueries::failedPayments(), query, now)
{
}

const QList<ResultColumn> &StripeFailedPayments::columns()
{
    static const QList<ResultColumn> list =
        stripeColumns({u"ID", u"AMOUNT", u"CURRENCY", u"CUSTOMER", u"FAILURE", u"MESSAGE", u"DECLINE", u"METHOD",
                       u"DESCRIPTION", u"PAYMENT_INTENT", u"CREATED", u"MODE", u"URL"},
                      {u"CREATED"});
    return list;
}

QString StripeFailedPayments::search() const
{
    // Written in Stripe's search language, where the string value is quoted and the number is not.
    // The bound is inclusive.
    return u"status:\"failed\" AND created>="_s + QString::number(since());
}

ResultSet StripeFailedPayments::run(const StripeClient &client) const
{
    const auto charges = client.search<StripeCharge>(u"v1/charges/search"_s, search(), u"Charges"_s);
    const QString mode = StripeModes::raw(client.mode());
    QList<ResultRow> rows;
    for (const StripeCharge &charge : charges.items) {
        // Stripe's search index can lag behind the objects, so the charge's own status decides. A
        // charge without a status is skipped as well.
        if (charge.status != u"failed"_s)
            continue;
        const auto intent = StripeRefs::id(charge.paymentIntent);
        ResultCell message = charge.failureMessage;
        // The charge's own message is preferred; the outcome's text for the seller fills in when
        // it is missing.
        if (!message && charge.outcome)
            message = charge.outcome->sellerMessage;
        // The link opens the payment intent when the charge has one, else the charge itself.
        rows.append({charge.id, StripeMoney::text(charge.amount, charge.currency), stripeUpper(charge.currency),
                     charge.payer(), charge.failureCode, message,
                     charge.outcome ? charge.outcome->reason : std::nullopt, charge.method(), charge.description,
                     intent, Cells::number(charge.created), mode,
                     StripeModes::dashboard(client.mode(), u"payments/"_s + intent.value_or(charge.id))});
    }
    // The client reports completeness and the result set takes the opposite, whether rows were cut
    // off.
    return ResultSet(columns(), std::move(rows), !charges.complete);
}

StripeDisputes::StripeDisputes(const QString &query, const QDateTime &now)
    : StripeWindowMonitor(StripeQueries::disputes(), query, now)
{
}

const QList<ResultColumn> &StripeDisputes::columns()
{
    static const QList<ResultColumn> list =
        stripeColumns({u"ID", u"AMOUNT", u"CURRENCY", u"REASON", u"STATUS", u"CHARGE", u"PAYMENT_INTENT", u"DUE_BY",
                       u"CREATED", u"MODE", u"URL"},
                      {u"DUE_BY", u"CREATED"});
    return list;
}

ResultSet StripeDisputes::run(const StripeClient &client) const
{
    // Only the creation time is filtered, so disputes of every status in the window come back and
    // the STATUS cell tells them apart.
    const auto disputes = client.list<StripeDispute>(
        u"v1/disputes"_s, {{u"created[gte]"_s, QString::number(since())}}, u"Disputes"_s);
    const QString mode = StripeModes::raw(client.mode());
    QList<ResultRow> rows;
    for (const StripeDispute &dispute : disputes.items) {
        const auto charge = StripeRefs::id(dispute.charge);
        // The link leads to the disputed charge's payment page, with the dispute's own id standing
        // in when no charge is named.
        rows.append({dispute.id, StripeMoney::text(dispute.amount, dispute.currency), stripeUpper(dispute.currency),
                     dispute.reason, dispute.status, charge, StripeRefs::id(dispute.paymentIntent),
                     Cells::number(dispute.evidence ? dispute.evidence->dueBy : std::nullopt),
                     Cells::number(dispute.created), mode,
                     StripeModes::dashboard(client.mode(), u"payments/"_s + charge.value_or(dispute.id))});
    }
    return ResultSet(columns(), std::move(rows), !disputes.complete);
}

StripePayouts::StripePayouts(const QString &query, const QDateTime &now)
    : StripeWindowMonitor(StripeQueries::payouts(), query, now)
{
}

const QList<ResultColumn> &StripePayouts::columns()
{
    static const QList<ResultColumn> list = stripeColumns(
        {u"ID", u"AMOUNT", u"CURRENCY", u"FAILURE", u"MESSAGE", u"METHOD", u"ARRIVAL", u"CREATED", u"MODE", u"URL"},
        {u"ARRIVAL", u"CREATED"});
    return list;
}

ResultSet StripePayouts::run(const StripeClient &client) const
{
    // The window is measured on creation, not on the failure. A payout that fails days after it
    // was made is found only while its creation is still inside the lookback.
    const auto payouts = client.list<StripePayout>(
        u"v1/payouts"_s, {{u"status"_s, u"failed"_s}, {u"created[gte]"_s, QString::number(since())}}, u"Payouts"_s);
    const QString mode = StripeModes::raw(client.mode());
    QList<ResultRow> rows;
    for (const StripePayout &payout : payouts.items) {
        if (payout.status != u"failed"_s)
            continue;
        rows.append({payout.id, StripeMoney::text(payout.amount, payout.currency), stripeUpper(payout.currency),
                     payout.failureCode, payout.failureMessage, payout.method, Cells::number(payout.arrivalDate),
                     Cells::number(payout.created), mode,
                     StripeModes::dashboard(client.mode(), u"payouts/"_s + payout.id)});
    }
    return ResultSet(columns(), std::move(rows), !payouts.complete);
}

StripeSubscriptions::StripeSubscriptions(const QString &query, const QDateTime &now)
    : StripeWindowMonitor(StripeQueries::subscriptions(), query, now)
{
}

const QList<ResultColumn> &StripeSubscriptions::columns()
{
    static const QList<ResultColumn> list =
        stripeColumns({u"ID", u"CHANGE", u"CUSTOMER", u"PLAN", u"STATUS", u"REASON", u"FEEDBACK", u"AT", u"ENDS",
                       u"MODE", u"URL"},
                      {u"AT", u"ENDS"});
    return list;
}

ResultSet StripeSubscriptions::run(const StripeClient &client) const
{
    const QString mode = StripeModes::raw(client.mode());
    // Taken once so that both requests and the check on canceled_at share one bound.
    const qint64 start = since();
    QList<ResultRow> rows;
    bool truncated = false;
    // Shared by both passes, which differ in the change word and in the time shown under AT. ENDS
    // prefers the scheduled end and falls back to the actual one. A subscription both started and
    // canceled in the window gets two rows with the same ID.
    const auto row = [&](const StripeSubscription &s, const QString &change, std::optional<qint64> at) {
        rows.append({s.id, change, StripeRefs::id(s.customer), s.plan(), s.status,
                     s.cancellation ? s.cancellation->reason : std::nullopt,
                     s.cancellation ? s.cancellation->feedback : std::nullopt, Cells::number(at),
                     Cells::number(s.cancelAt ? s.cancelAt : s.endedAt), mode,
                     StripeModes::dashboard(client.mode(), u"subscriptions/"_s + s.id)});
    };
    if (filters.changes.contains(u"new"_s)) {
        // Stripe's list leaves out canceled subscriptions unless asked for all, which would hide
        // one that was started and ended within the window.
        const auto started = client.list<StripeSubscription>(
            u"v1/subscriptions"_s, {{u"status"_s, u"all"_s}, {u"created[gte]"_s, QString::number(start)}},
            u"Subscriptions"_s);
        // Either request being cut short marks the joint result as truncated.
        truncated = truncated || !started.complete;
        for (const StripeSubscription &s : started.items)
            row(s, u"new"_s, s.created);
    }
    if (filters.changes.contains(u"canceled"_s)) {
        const auto canceled = client.search<StripeSubscription>(
            u"v1/subscriptions/search"_s, u"canceled_at>="_s + QString::number(start), u"Subscriptions"_s);
        truncated = truncated || !canceled.complete;
        for (const StripeSubscription &s : canceled.items) {
            // A missing time counts as 0 and so falls before the window.
            if (s.canceledAt.value_or(0) >= start)
                row(s, u"canceled"_s, s.canceledAt);
        }
    }
    return ResultSet(columns(), std::move(rows), truncated);
}

StripeBalance::StripeBalance(const QString &query) : filters(StripeQueries::balance(), query) {}

const QList<ResultColumn> &StripeBalance::columns()
{
    // No time columns: the row describes the balance at the moment of the check.
    static const QList<ResultColumn> list =
        stripeColumns({u"CURRENCY", u"AVAILABLE", u"PENDING", u"BELOW", u"LIMIT", u"MODE", u"URL"}, {});
    return list;
}

ResultSet StripeBalance::run(const StripeClient &client) const
{
    const auto balance = client.get<StripeBalanceRecord>(u"v1/balance"_s, {}, u"Balance"_s);
    // Pending sums in integers, refusing what would overflow.
    QHash<QString, qint64> pending;
    for (const StripeFunds &funds : balance.pending) {
        // A currency's first entry starts from zero, and further entries of that currency add to
        // it.
        qint64 &sum = pending[funds.currency];
        // The builtin returns true when the sum does not fit 64 bits, and the whole run fails
        // instead of showing a wrapped figure.
        if (__builtin_add_overflow(sum, funds.amount, &sum))
            throw HTTPFetchError::unreadable(u"Stripe's answer has an unexpected pending amount"_s);
    }
    const QString mode = StripeModes::raw(client.mode());
    QList<ResultRow> rows;
    for (const StripeFunds &funds : balance.available) {
        if (filters.currency && funds.currency != *filters.currency)
            continue;
        // Guards the dereference below; the constructor already refuses a query without a
        // threshold, but filters is a public member.
        if (!filters.below)
            continue;
        // Converted per currency because the number of decimals differs between them. A currency
        // in which the text gives no amount is left out.
        const auto limit = StripeMoney::minor(*filters.below, funds.currency);
        // Strictly below: with a limit of 10000, an available 9999 makes a row and 10000 does not.
        if (!limit || funds.amount >= *limit)
            continue;
        // PENDING stays empty, not zero, when Stripe lists no pending entry for the currency.
        // BELOW is the limit as readable money and LIMIT the same limit as a plain integer.
        rows.append({stripeUpper(funds.currency), StripeMoney::text(funds.amount, funds.currency),
                     pending.contains(funds.currency)
                         ? ResultCell(StripeMoney::text(pending.value(funds.currency), funds.currency))
                         : std::nullopt,
                     StripeMoney::text(*limit, funds.currency), QString::number(*limit), mode,
                     StripeModes::dashboard(client.mode(), u"balance/overview"_s)});
    }
    // The balance is a single object, not a paged list, so nothing can be cut off.
    return ResultSet(columns(), std::move(rows), false);
}

// ---------------------------------------------------------------- forms

StripeLookbackForm StripeLookbackForm::blank(const QString &kind)
{
    return StripeLookbackForm{kind, StripeLookbackHours::defaultHours(kind)};
}

std::optional<StripeLookbackForm> StripeLookbackForm::fromQuery(const QString &kind, const QString &query)
{
    try {
        // The query is read in full but only its hours are kept. An unknown kind and an invalid
        // query both end as no form at all.
        return StripeLookbackForm{kind, StripeFilters(kind, query).lookbackHours};
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString StripeLookbackForm::query() const
{
    // Writes the hours even when they equal the default: 72 hours for disputes become lookback:3d.
    return KeyValueQueryForms::word(u"lookback"_s, StripeFilters::hoursText(hours)).value_or(QString());
}

const QStringList &StripeSubscriptionsForm::allChanges()
{
    static const QStringList words{u"new"_s, u"canceled"_s};
    return words;
}

StripeSubscriptionsForm StripeSubscriptionsForm::read(const QString &query)
{
    const StripeFilters filters(StripeQueries::subscriptions(), query);
    // The set drops the order of the words; the filters put it back when the query is next parsed.
    return StripeSubscriptionsForm{QSet<QString>(filters.changes.begin(), filters.changes.end()), filters.lookbackHours};
}

QStringList StripeSubscriptionsForm::lookbackWords(const qint64 &hours)
{
    // Left out because the subscriptions query falls back to 24 itself. This number must change
    // together with that default, or saving the form would change the window.
    if (hours == 24)
        return {};
    return {KeyValueQueryForms::word(u"lookback"_s, StripeFilters::hoursText(hours)).value_or(QString())};
}

StripeBalanceForm StripeBalanceForm::read(const QString &query)
{
    // Incomplete queries are accepted so that the form can open before a threshold is typed;
    // absent words become empty text.
    const StripeFilters filters(StripeQueries::balance(), query, false);
    return StripeBalanceForm{filters.below.value_or(QString()), filters.currency.value_or(QString())};
}
