/*
 * Turns Stripe payments, disputes, payouts, subscriptions and balances into ItemDetail values,
 * either from a row of saved fields or from a fresh answer fetched through StripeClient. The
 * saved-row builders do no network work and return nothing when a column they require is missing.
 * The live builders make one GET each and let its errors pass to the caller, so they either return
 * a full detail or throw. They still need the saved row, for the link and for facts about the
 * alert itself, such as CHANGE, AT, LIMIT and BELOW. Both paths share the state and day helpers,
 * so a dispute or subscription is worded the same way in each.
 */
#include "Services/Stripe/StripeItems.h"

#include "Services/Stripe/StripeMonitors.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Starts a detail from a saved row. The mode comes from the row's MODE column; a row without one
// compares unequal to "test" and so gets no suffix, while a test row reads "Payment · test".
ItemDetail stripeItem(const SavedFields &row, const QString &reference)
{
    ItemDetail item;
    item.reference = reference + (row[u"MODE"_s] == u"test"_s ? u" \u00B7 test"_s : QString());
    item.url = WebLink::url(row[u"URL"_s]);
    item.remoteImages = true;
    return item;
}

// Drops missing and empty values, so callers can pass optional fields straight in without leaving
// blank rows. Facts appear in the order of the calls.
void stripeFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

// Carries a missing word through as missing, which lets callers chain value_or for their own
// fallback wording.
std::optional<QString> stripeReadable(const std::optional<QString> &word)
{
    return word ? std::optional<QString>(StripeNames::readable(*word)) : std::nullopt;
}

std::optional<QDateTime> stripeDate(const SavedFields &row, const QString &column)
{
    return row.date(column, QTimeZone::systemTimeZone());
}

} // namespace

// Month and day without a year, in the user's locale and zone. The skeleton names only the fields
// wanted and ICU picks their order: "May 8" in en_US, "8 May" in en_GB. A missing or invalid date
// gives nothing, which stripeFact then leaves out.
std::optional<QString> StripeItems::day(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // at zero.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale::system().name().toLatin1().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(u"MMMd"), locale, status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // The format takes ownership of the zone, so it is not freed here. Without this call the text
    // would follow ICU's own default zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, the same unit Qt returns, so no scaling is
    // needed.
    format->format(UDate(date->toMSecsSinceEpoch()), text);
    // Both libraries hold UTF-16, so the buffer can be read as QChar. The length is passed because
    // getBuffer does not promise a terminating null, and QString copies the text before the ICU
    // string goes away.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Maps a dispute status to its wording and tone. The "warning_" forms of the response and review
// statuses share the wording of the plain ones, but a closed inquiry has its own neutral state
// because it was neither won nor lost.
std::pair<QString, ItemDetail::Tone> StripeItems::disputeState(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {u"Opened"_s, Tone::warning};
    const QString &s = *status;
    if (s == u"warning_needs_response"_s || s == u"needs_response"_s)
        return {u"Needs response"_s, Tone::failed};
    if (s == u"warning_under_review"_s || s == u"under_review"_s)
        return {u"Under review"_s, Tone::progress};
    if (s == u"won"_s)
        return {u"Won"_s, Tone::success};
    if (s == u"lost"_s)
        return {u"Lost"_s, Tone::failed};
    if (s == u"warning_closed"_s)
        return {u"Inquiry closed"_s, Tone::neutral};
    // A status not listed above is still shown, in readable form, with a tone that draws
    // attention.
    return {StripeNames::readable(s), Tone::warning};
}

// The change is looked at before the status: a cancellation is described by its end date whatever
// the status says. Any other change, or none, falls through to the status, and a missing status
// reads "New".
std::pair<QString, ItemDetail::Tone> StripeItems::subscriptionState(const std::optional<QString> &change,
                                                                    const std::optional<QString> &status,
                                                                    const std::optional<QDateTime> &ends,
                                                                    const QDateTime &now)
{
    using Tone = ItemDetail::Tone;
    if (change == u"canceled"_s) {
        // Only an end still ahead reads as "Ends May 8"; one that is missing, past or exactly now
        // reads "Canceled".
        if (ends && *ends > now)
            return {u"Ends "_s + day(ends).value_or(QString()), Tone::warning};
        return {u"Canceled"_s, Tone::closed};
    }
    if (!status)
        return {u"New"_s, Tone::success};
    const QString &s = *status;
    if (s == u"active"_s)
        return {u"Active"_s, Tone::success};
    if (s == u"trialing"_s)
        return {u"Trialing"_s, Tone::progress};
    if (s == u"incomplete"_s || s == u"past_due"_s || s == u"unpaid"_s)
        return {StripeNames::readable(s), Tone::failed};
    return {StripeNames::readable(s), Tone::neutral};
}

// Needs AMOUNT, since the title is built on it; every other column is optional.
std::optional<ItemDetail> StripeItems::payment(const SavedFields &row)
{
    const auto amount = row[u"AMOUNT"_s];
    if (!amount)
        return std::nullopt;
    ItemDetail item = stripeItem(row, u"Payment"_s);
    item.title = *amount + u" from "_s + row[u"CUSTOMER"_s].value_or(u"a customer"_s);
    // The decline reason wins over the failure code, which wins over the plain word. With no
    // DECLINE and a FAILURE of "card_declined", the state is "Card declined".
    item.state = stripeReadable(row[u"DECLINE"_s]).value_or(stripeReadable(row[u"FAILURE"_s]).value_or(u"Failed"_s));
    item.tone = ItemDetail::Tone::failed;
    item.date = stripeDate(row, u"CREATED"_s);
    stripeFact(item, u"Message"_s, row[u"MESSAGE"_s]);
    stripeFact(item, u"Method"_s, row[u"METHOD"_s]);
    stripeFact(item, u"Failure code"_s, row[u"FAILURE"_s]);
    stripeFact(item, u"Description"_s, row[u"DESCRIPTION"_s]);
    if (const auto method = row[u"METHOD"_s])
        item.glance.append(*method);
    return item;
}

// Needs AMOUNT. The deadline is formatted once and used twice, as a fact and in the glance line,
// so the two cannot disagree.
std::optional<ItemDetail> StripeItems::dispute(const SavedFields &row)
{
    const auto amount = row[u"AMOUNT"_s];
    if (!amount)
        return std::nullopt;
    ItemDetail item = stripeItem(row, u"Dispute"_s);
    item.title = *amount + u" disputed: "_s + stripeReadable(row[u"REASON"_s]).value_or(u"no reason given"_s);
    const auto [state, tone] = disputeState(row[u"STATUS"_s]);
    item.state = state;
    item.tone = tone;
    item.date = stripeDate(row, u"CREATED"_s);
    const auto due = day(stripeDate(row, u"DUE_BY"_s));
    stripeFact(item, u"Respond by"_s, due);
    stripeFact(item, u"Charge"_s, row[u"CHARGE"_s]);
    if (due)
        item.glance.append(u"Respond by "_s + *due);
    return item;
}

// Needs AMOUNT. The state is the readable failure code, or "Failed" when the row has none.
std::optional<ItemDetail> StripeItems::payout(const SavedFields &row)
{
    const auto amount = row[u"AMOUNT"_s];
    if (!amount)
        return std::nullopt;
    ItemDetail item = stripeItem(row, u"Payout"_s);
    item.title = *amount + u" payout failed"_s;
    item.state = stripeReadable(row[u"FAILURE"_s]).value_or(u"Failed"_s);
    item.tone = ItemDetail::Tone::failed;
    item.date = stripeDate(row, u"CREATED"_s);
    stripeFact(item, u"Message"_s, row[u"MESSAGE"_s]);
    stripeFact(item, u"Expected"_s, day(stripeDate(row, u"ARRIVAL"_s)));
    if (const auto method = stripeReadable(row[u"METHOD"_s]))
        item.glance.append(*method);
    return item;
}

// Needs ID, although the text never shows it. The title names the plan, else the customer, else
// just "subscription". The caller supplies the current time, which decides between "Ends" and
// "Canceled".
std::optional<ItemDetail> StripeItems::subscription(const SavedFields &row, const QDateTime &now)
{
    const auto id = row[u"ID"_s];
    if (!id)
        return std::nullopt;
    const bool canceled = row[u"CHANGE"_s] == u"canceled"_s;
    ItemDetail item = stripeItem(row, u"Subscription"_s);
    item.title = (canceled ? u"Canceled: "_s : u"New: "_s)
                 + row[u"PLAN"_s].value_or(row[u"CUSTOMER"_s].value_or(u"subscription"_s));
    const auto [state, tone] = subscriptionState(row[u"CHANGE"_s], row[u"STATUS"_s], stripeDate(row, u"ENDS"_s), now);
    item.state = state;
    item.tone = tone;
    item.date = stripeDate(row, u"AT"_s);
    stripeFact(item, u"Customer"_s, row[u"CUSTOMER"_s]);
    stripeFact(item, u"Reason"_s, stripeReadable(row[u"REASON"_s]));
    stripeFact(item, u"Feedback"_s, stripeReadable(row[u"FEEDBACK"_s]));
    if (const auto customer = row[u"CUSTOMER"_s])
        item.glance.append(*customer);
    // Feedback goes in the glance line only for a cancellation; the fact above is added for either
    // kind of change.
    if (canceled) {
        if (const auto feedback = stripeReadable(row[u"FEEDBACK"_s]))
            item.glance.append(*feedback);
    }
    return item;
}

// Needs both CURRENCY and AVAILABLE, as the title joins them. The amounts are used as saved text,
// with no parsing or comparison, and no date is set.
std::optional<ItemDetail> StripeItems::balance(const SavedFields &row)
{
    const auto currency = row[u"CURRENCY"_s];
    const auto available = row[u"AVAILABLE"_s];
    if (!currency || !available)
        return std::nullopt;
    ItemDetail item = stripeItem(row, u"Balance"_s);
    item.title = *currency + u" available: "_s + *available;
    const auto below = row[u"BELOW"_s];
    item.state = below ? u"Below "_s + *below : u"Low"_s;
    item.tone = ItemDetail::Tone::warning;
    stripeFact(item, u"Pending"_s, row[u"PENDING"_s]);
    stripeFact(item, u"Alert below"_s, below);
    if (const auto pending = row[u"PENDING"_s])
        item.glance.append(*pending + u" pending"_s);
    return item;
}

// ---------------------------------------------------------------- live items

namespace {

// "May 8, 2024" with the time ("May 8, 2024, 3:04 PM") when asked, in the
// user's locale and zone.
std::optional<QString> stripeDateText(const std::optional<QDateTime> &date, bool withTime)
{
    if (!date || !date->isValid())
        return std::nullopt;
    const icu::Locale locale(QLocale::system().name().toLatin1().constData());
    // These factories take no status argument, so a null result is the only sign of failure to
    // test for.
    std::unique_ptr<icu::DateFormat> format(
        withTime ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale)
                 : icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format)
        return std::nullopt;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString text;
    format->format(UDate(date->toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Stripe sends times as whole seconds since the epoch. The value is kept in UTC, and the
// formatters move it to the user's zone: 1715126400 is midnight on May 8, 2024 in UTC, but still
// May 7 in New York.
std::optional<QDateTime> stripeEpoch(const std::optional<qint64> &seconds)
{
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc());
}

// Live counterpart of stripeItem. The test suffix follows the mode of the client's key rather than
// the row's MODE column, while the link still comes from the row.
ItemDetail stripeLive(const SavedFields &row, const StripeClient &client, const QString &reference)
{
    ItemDetail item;
    item.reference = reference + (client.mode() == StripeMode::test ? u" \u00B7 test"_s : QString());
    item.url = WebLink::url(row[u"URL"_s]);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

} // namespace

// Fetches the charge again, so a payment saved as failed can now show as succeeded. A 403 arrives
// as a missing-permission error that names "Charges".
ItemDetail StripeItems::livePayment(const QString &id, const SavedFields &row, const StripeClient &client)
{
    const auto charge = client.get<StripeCharge>(u"v1/charges/"_s + id, {}, u"Charges"_s);
    ItemDetail item = stripeLive(row, client, u"Payment"_s);
    item.title = StripeMoney::text(charge.amount, charge.currency) + u" from "_s + charge.payer().value_or(u"a customer"_s);
    const auto reason = charge.outcome ? charge.outcome->reason : std::nullopt;
    item.tone = ItemDetail::Tone::failed;
    // Success is tested first, so a leftover reason or failure code cannot hide it. Otherwise the
    // outcome's reason is preferred, then the failure code, then the status.
    if (charge.status == u"succeeded"_s) {
        item.state = u"Succeeded"_s;
        item.tone = ItemDetail::Tone::success;
    } else if (reason) {
        item.state = StripeNames::readable(*reason);
    } else if (charge.failureCode) {
        item.state = StripeNames::readable(*charge.failureCode);
    } else {
        item.state = charge.status ? StripeNames::readable(*charge.status) : u"Failed"_s;
    }
    item.date = stripeEpoch(charge.created);
    const auto method = charge.method();
    stripeFact(item, u"Customer"_s, charge.payer());
    stripeFact(item, u"Method"_s, method);
    stripeFact(item, u"Card country"_s,
               charge.details && charge.details->card ? charge.details->card->country : std::nullopt);
    stripeFact(item, u"Failure code"_s, charge.failureCode);
    stripeFact(item, u"Decline reason"_s, stripeReadable(reason));
    stripeFact(item, u"Network"_s, stripeReadable(charge.outcome ? charge.outcome->networkStatus : std::nullopt));
    stripeFact(item, u"Risk level"_s, stripeReadable(charge.outcome ? charge.outcome->riskLevel : std::nullopt));
    stripeFact(item, u"Description"_s, charge.description);
    QStringList said;
    // Either message may be missing. Those present are joined by a blank line, the failure message
    // first.
    for (const auto &text : {charge.failureMessage, charge.outcome ? charge.outcome->sellerMessage : std::nullopt}) {
        if (text)
            said.append(*text);
    }
    if (!said.isEmpty())
        item.bodyHTML = PlainText::html(said.join(u"\n\n"_s));
    if (method)
        item.glance.append(*method);
    return item;
}

// Uses the same state table as the saved row, but on the status Stripe reports now. The deadline
// is given with its time in the facts and as a bare day in the glance line.
ItemDetail StripeItems::liveDispute(const QString &id, const SavedFields &row, const StripeClient &client)
{
    const auto dispute = client.get<StripeDispute>(u"v1/disputes/"_s + id, {}, u"Disputes"_s);
    ItemDetail item = stripeLive(row, client, u"Dispute"_s);
    item.title = StripeMoney::text(dispute.amount, dispute.currency) + u" disputed: "_s
                 + stripeReadable(dispute.reason).value_or(u"no reason given"_s);
    const auto [state, tone] = disputeState(dispute.status);
    item.state = state;
    item.tone = tone;
    const auto due = stripeEpoch(dispute.evidence ? dispute.evidence->dueBy : std::nullopt);
    item.date = stripeEpoch(dispute.created);
    stripeFact(item, u"Reason"_s, stripeReadable(dispute.reason));
    stripeFact(item, u"Respond by"_s, stripeDateText(due, true));
    if (dispute.evidence) {
        // Comparing the optional with true makes a missing flag count as no evidence, and a
        // missing count is taken as 0. With evidence present and a count of 1 the fact reads
        // "added, submitted".
        QString evidence = dispute.evidence->hasEvidence == true ? u"added"_s : u"none yet"_s;
        if (dispute.evidence->submissionCount.value_or(0) > 0)
            evidence += u", submitted"_s;
        stripeFact(item, u"Evidence"_s, evidence);
        if (dispute.evidence->pastDue == true)
            stripeFact(item, u"Past due"_s, u"yes"_s);
    }
    stripeFact(item, u"Charge"_s, StripeRefs::id(dispute.charge));
    // The instructions appear only while a response is still awaited; in other states there is
    // nothing left to submit.
    if (dispute.status == u"needs_response"_s || dispute.status == u"warning_needs_response"_s)
        item.bodyHTML = u"<p>Respond in the Stripe Dashboard before the deadline: submit evidence, or accept the "_s
                        u"dispute. With no response it is lost.</p>"_s;
    if (const auto shown = day(due))
        item.glance.append(u"Respond by "_s + *shown);
    return item;
}

// The failure wording applies only if the payout's current status is still "failed". Otherwise the
// title and state follow that status, for example "$123.45 payout paid".
ItemDetail StripeItems::livePayout(const QString &id, const SavedFields &row, const StripeClient &client)
{
    const auto payout = client.get<StripePayout>(u"v1/payouts/"_s + id, {}, u"Payouts"_s);
    const bool failed = payout.status == u"failed"_s;
    ItemDetail item = stripeLive(row, client, u"Payout"_s);
    item.title = StripeMoney::text(payout.amount, payout.currency) + u" payout "_s
                 + (failed ? u"failed"_s : payout.status.value_or(QString()));
    if (failed) {
        item.state = stripeReadable(payout.failureCode).value_or(u"Failed"_s);
        item.tone = ItemDetail::Tone::failed;
    } else {
        item.state = stripeReadable(payout.status).value_or(u"Unknown"_s);
        item.tone = payout.status == u"paid"_s ? ItemDetail::Tone::success : ItemDetail::Tone::progress;
    }
    item.date = stripeEpoch(payout.created);
    stripeFact(item, u"Failure code"_s, payout.failureCode);
    stripeFact(item, u"Method"_s, stripeReadable(payout.method));
    stripeFact(item, u"Expected"_s, day(stripeEpoch(payout.arrivalDate)));
    stripeFact(item, u"Statement"_s, payout.statementDescriptor);
    stripeFact(item, u"Description"_s, payout.description);
    if (payout.failureMessage)
        item.bodyHTML = PlainText::html(*payout.failureMessage);
    if (const auto method = stripeReadable(payout.method))
        item.glance.append(*method);
    return item;
}

ItemDetail StripeItems::liveSubscription(const QString &id, const SavedFields &row, const StripeClient &client,
                                         const QDateTime &now)
{
    const auto subscription = client.get<StripeSubscription>(u"v1/subscriptions/"_s + id, {}, u"Subscriptions"_s);
    const bool cancellation = row[u"CHANGE"_s] == u"canceled"_s;
    // A set cancellation time is preferred to the time the subscription ended; with neither, no
    // end is shown.
    const auto ends = stripeEpoch(subscription.cancelAt ? subscription.cancelAt : subscription.endedAt);
    ItemDetail item = stripeLive(row, client, u"Subscription"_s);
    // A cancellation found in the fresh answer counts even if the row was saved for a new
    // subscription. The title below follows the row alone, so such an item keeps "New: " while its
    // state reads "Canceled".
    const auto [state, tone] = subscriptionState(
        cancellation || subscription.canceledAt ? u"canceled"_s : u"new"_s, subscription.status, ends, now);
    item.state = state;
    item.tone = tone;
    const auto customer = StripeRefs::id(subscription.customer);
    item.title = (cancellation ? u"Canceled: "_s : u"New: "_s)
                 + subscription.plan().value_or(customer.value_or(u"subscription"_s));
    // The date is that of the saved change, not the subscription's creation.
    item.date = stripeDate(row, u"AT"_s);
    stripeFact(item, u"Customer"_s, customer);
    stripeFact(item, u"Plan"_s, subscription.plan());
    stripeFact(item, u"Status"_s, stripeReadable(subscription.status));
    if (ends)
        stripeFact(item, *ends > now ? u"Ends"_s : u"Ended"_s, stripeDateText(ends, false));
    const auto &cancel = subscription.cancellation;
    stripeFact(item, u"Reason"_s, stripeReadable(cancel ? cancel->reason : std::nullopt));
    stripeFact(item, u"Feedback"_s, stripeReadable(cancel ? cancel->feedback : std::nullopt));
    // A comment of only spaces is skipped, so the heading never stands over an empty body.
    if (cancel && cancel->comment && !cancel->comment->trimmed().isEmpty())
        item.bodyHTML = u"<h4>The customer's comment</h4>\n"_s + PlainText::html(*cancel->comment);
    if (customer)
        item.glance.append(*customer);
    if (cancellation && cancel) {
        if (const auto feedback = stripeReadable(cancel->feedback))
            item.glance.append(*feedback);
    }
    return item;
}

// Compares the balance fetched now with the limit saved in the row. The currency is matched
// exactly, including case, so it must be spelled as in Stripe's answer; upper case is for display
// only.
ItemDetail StripeItems::liveBalance(const QString &currency, const SavedFields &row, const StripeClient &client)
{
    const auto balance = client.get<StripeBalanceRecord>(u"v1/balance"_s, {}, u"Balance"_s);
    // Points into the fetched balance, which must stay alive and unchanged while this is used.
    // Null means the currency was not found.
    const StripeFunds *available = nullptr;
    for (const StripeFunds &funds : balance.available) {
        if (funds.currency == currency) {
            available = &funds;
            break;
        }
    }
    if (!available)
        throw StripeError::gone(u"The balance no longer has "_s + currency.toUpper() + u" funds."_s);
    qint64 pending = 0;
    for (const StripeFunds &funds : balance.pending) {
        // Several pending entries in one currency are added up. The builtin reports overflow
        // instead of letting the signed sum wrap, and it runs only for matching entries because
        // the currency test comes first.
        if (funds.currency == currency && __builtin_add_overflow(pending, funds.amount, &pending))
            throw HTTPFetchError::unreadable(u"Stripe's answer has an unexpected pending amount"_s);
    }
    bool readable = false;
    const auto limitText = row[u"LIMIT"_s];
    // A missing or non-numeric LIMIT leaves the flag false, so the item cannot claim recovery
    // without a limit to compare with.
    const qint64 limit = limitText ? limitText->toLongLong(&readable) : 0;
    // Both sides are in minor units, and reaching the limit is enough: with a LIMIT of "50000" in
    // usd, 50000 available ($500.00) is recovered and 49999 is not.
    const bool restored = readable && available->amount >= limit;
    ItemDetail item = stripeLive(row, client, u"Balance"_s);
    item.title = currency.toUpper() + u" available: "_s + StripeMoney::text(available->amount, currency);
    const auto below = row[u"BELOW"_s];
    if (restored) {
        item.state = u"Recovered"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        item.state = below ? u"Below "_s + *below : u"Low"_s;
        item.tone = ItemDetail::Tone::warning;
    }
    // The sum starts at zero, so a pending amount is shown even when Stripe lists none in this
    // currency, unlike the saved row, which omits it.
    const QString pendingText = StripeMoney::text(pending, currency);
    stripeFact(item, u"Pending"_s, pendingText);
    stripeFact(item, u"Alert below"_s, below);
    item.glance.append(pendingText + u" pending"_s);
    return item;
}
