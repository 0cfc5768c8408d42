/*
 * Defines the types through which a Stripe alert query is read, run and edited. A StripeQuery says
 * which words a kind takes and what holds when they are left out, and StripeFilters applies that
 * to the query text. A monitor parses its filters once, on construction, then run() asks a
 * StripeClient for records and returns them as rows laid out by columns(). The records map JSON
 * keys to members in wire() and use optionals for what Stripe may leave out. The forms turn a
 * query into editable values and those values back into query words.
 */
#pragma once
// The Stripe monitor queries and what they read: "lookback:", "change:",
// "below:" and "currency:" words, the object records of charges, disputes,
// payouts and subscriptions, the five monitors (failed payments, new
// disputes, failed payouts, subscription changes, low balance) and the forms
// the editor reads and writes the queries through.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"
#include "Services/Stripe/StripeClient.h"

#include <QtCore/QDateTime>

using StripeMonitor = ServiceMonitor<StripeClient>;

namespace StripeKindIDs {
// The ids are functions, not global strings, so they can be used during static initialization
// without depending on its order. StripeQuery::of matches on this exact text.
inline QString failedPayments() { return QStringLiteral("stripe.failed-payments"); }
inline QString disputes() { return QStringLiteral("stripe.disputes"); }
inline QString subscriptions() { return QStringLiteral("stripe.subscriptions"); }
inline QString payouts() { return QStringLiteral("stripe.payouts"); }
inline QString balance() { return QStringLiteral("stripe.balance"); }
} // namespace StripeKindIDs

// What a kind's query reads: its words, its look-back unless it says one,
// and whether it must say how low a balance may go.
struct StripeQuery {
    QString kind;
    // The words StripeFilters passes to the parser for this kind; a filter read in its constructor
    // needs its word here.
    QStringList keys;
    qint64 defaultHours = 24;
    // Enforced only for a complete query, so a half-filled form can still be read.
    bool needsBelow = false;

    // The query of a kind id; StripeError's unknown kind for another.
    static const StripeQuery &of(const QString &kind);
};

namespace StripeQueries {
// Each returns a reference to one static object, which StripeQuery::of also searches by kind.
const StripeQuery &failedPayments();
const StripeQuery &disputes();
const StripeQuery &subscriptions();
const StripeQuery &payouts();
const StripeQuery &balance();
} // namespace StripeQueries

// The look-back form's hours unless given, by kind id: 72 for disputes, 168
// for payouts, 24 for every other kind.
namespace StripeLookbackHours {
int defaultHours(const QString &kindID);
// Lets a kind be chosen by type where no id is at hand: defaultHours<StripeDisputesKind>() asks
// for the disputes id and gives 72. K needs only a static monitorKindID().
template <typename K>
int defaultHours()
{
    return defaultHours(K::monitorKindID());
}
} // namespace StripeLookbackHours

// This and the next two carry no data; they exist to pass a kind id as a template argument.
struct StripeDisputesKind {
    static QString monitorKindID() { return StripeKindIDs::disputes(); }
};
struct StripeFailedPaymentsKind {
    static QString monitorKindID() { return StripeKindIDs::failedPayments(); }
};
struct StripePayoutsKind {
    static QString monitorKindID() { return StripeKindIDs::payouts(); }
};

struct StripeFilters {
    // Between 1 and 720 when it comes from a query.
    qint64 lookbackHours = 24;
    // Both changes are on unless the query names some. Parsed words are kept in this same order,
    // which equality relies on.
    QStringList changes{QStringLiteral("new"), QStringLiteral("canceled")};
    // The amount as typed, not a number, because its integer value depends on the currency it is
    // compared in.
    std::optional<QString> below;
    // Three lowercase letters when set; unset means that every currency of the balance is checked.
    std::optional<QString> currency;

    // Reads a query of the kind; `complete` false lets a balance query lack
    // its threshold (a form still being filled). Throws StripeError.
    StripeFilters(const StripeQuery &query, const QString &body, bool complete = true);
    // The kind is looked up first, so an unknown id throws before the body is read.
    StripeFilters(const QString &kind, const QString &body, bool complete = true)
        : StripeFilters(StripeQuery::of(kind), body, complete)
    {
    }
    // Parses nothing: 24 hours, both changes, no currency and no threshold, whatever the kind.
    StripeFilters() = default;

    // 24 → "24h", 48 → "2d", 36 → "36h".
    static QString hoursText(qint64 hours);
    // "hour", "12 hours", "24 hours", "3 days".
    static QString spoken(qint64 hours);

    // Compares the threshold as text, so 100 and 100.00 count as different filters.
    bool operator==(const StripeFilters &) const = default;
};

// ---------------------------------------------------------------- records

struct StripeCharge : Wire::Record<StripeCharge> {
    // Stripe's account of how the charge was decided. The reason fills the DECLINE cell and the
    // seller message stands in for a missing failure message.
    struct Outcome : Wire::Record<Outcome> {
        std::optional<QString> networkStatus, reason, riskLevel, sellerMessage;
        // Pairs the JSON keys with the members. The keys must be spelled as Stripe sends them, and
        // a new member needs its own pair here.
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"network_status", &Outcome::networkStatus),
                                Wire::field(u"reason", &Outcome::reason),
                                Wire::field(u"risk_level", &Outcome::riskLevel),
                                Wire::field(u"seller_message", &Outcome::sellerMessage));
        }
    };
    // The payer's details as given at checkout; payer() tries the email before the receipt address
    // and the name after it.
    struct Billing : Wire::Record<Billing> {
        std::optional<QString> email, name;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"email", &Billing::email), Wire::field(u"name", &Billing::name));
        }
    };
    // The last four digits are text so that leading zeros survive, as in 0042.
    struct Card : Wire::Record<Card> {
        std::optional<QString> brand, last4, country;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"brand", &Card::brand), Wire::field(u"last4", &Card::last4),
                                Wire::field(u"country", &Card::country));
        }
    };
    // The type is the general method, such as card or sepa_debit; the card part is there only when
    // a card was used.
    struct Details : Wire::Record<Details> {
        std::optional<QString> type;
        std::optional<Card> card;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"type", &Details::type), Wire::field(u"card", &Details::card));
        }
    };

    QString id;
    // In the currency's smallest unit, so 2000 in usd is $20.00. It must be read together with the
    // currency, since some have no decimals.
    qint64 amount = 0;
    QString currency;
    // Compared with "failed" as an optional, so an absent status counts as not failed.
    std::optional<QString> status;
    // Seconds since the Unix epoch, the same unit as the window's start.
    std::optional<qint64> created;
    std::optional<QString> failureCode, failureMessage;
    std::optional<Outcome> outcome;
    std::optional<Billing> billing;
    std::optional<QString> receiptEmail;
    // Stripe sends either a bare id or the expanded object here, so the id is taken through
    // StripeRefs::id.
    std::optional<StripeReference> customer;
    std::optional<QString> description;
    // Absent on charges made without a payment intent; the row then links to the charge.
    std::optional<StripeReference> paymentIntent;
    std::optional<Details> details;

    static constexpr auto wire()
    {
        // Two members are shorter than their keys: billing_details is read into billing and
        // payment_method_details into details.
        return Wire::fields(
            Wire::field(u"id", &StripeCharge::id), Wire::field(u"amount", &StripeCharge::amount),
            Wire::field(u"currency", &StripeCharge::currency), Wire::field(u"status", &StripeCharge::status),
            Wire::field(u"created", &StripeCharge::created),
            Wire::field(u"failure_code", &StripeCharge::failureCode),
            Wire::field(u"failure_message", &StripeCharge::failureMessage),
            Wire::field(u"outcome", &StripeCharge::outcome), Wire::field(u"billing_details", &StripeCharge::billing),
            Wire::field(u"receipt_email", &StripeCharge::receiptEmail),
            Wire::field(u"customer", &StripeCharge::customer),
            Wire::field(u"description", &StripeCharge::description),
            Wire::field(u"payment_intent", &StripeCharge::paymentIntent),
            Wire::field(u"payment_method_details", &StripeCharge::details));
    }

    // Who paid: billing email, receipt email, billing name, customer id.
    std::optional<QString> payer() const;
    // "Visa •••• 4242", "Card •••• 4242", "Sepa debit".
    std::optional<QString> method() const;
};

struct StripeDispute : Wire::Record<StripeDispute> {
    // Read from evidence_details, which holds the state of the response and not the evidence
    // itself. The deadline becomes the DUE_BY cell.
    struct Evidence : Wire::Record<Evidence> {
        std::optional<qint64> dueBy;
        std::optional<bool> hasEvidence, pastDue;
        std::optional<qint64> submissionCount;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"due_by", &Evidence::dueBy),
                                Wire::field(u"has_evidence", &Evidence::hasEvidence),
                                Wire::field(u"past_due", &Evidence::pastDue),
                                Wire::field(u"submission_count", &Evidence::submissionCount));
        }
    };
    QString id;
    qint64 amount = 0;
    QString currency;
    std::optional<QString> reason, status;
    // The charge supplies the row's link; the payment intent is shown in a cell of its own.
    std::optional<StripeReference> charge, paymentIntent;
    std::optional<qint64> created;
    // The deadline is looked up only when this is present; otherwise its cell is empty.
    std::optional<Evidence> evidence;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &StripeDispute::id), Wire::field(u"amount", &StripeDispute::amount),
                            Wire::field(u"currency", &StripeDispute::currency),
                            Wire::field(u"reason", &StripeDispute::reason),
                            Wire::field(u"status", &StripeDispute::status),
                            Wire::field(u"charge", &StripeDispute::charge),
                            Wire::field(u"payment_intent", &StripeDispute::paymentIntent),
                            Wire::field(u"created", &StripeDispute::created),
                            Wire::field(u"evidence_details", &StripeDispute::evidence));
    }
};

struct StripePayout : Wire::Record<StripePayout> {
    QString id;
    qint64 amount = 0;
    QString currency;
    // The monitor checks the status again after asking Stripe for failed payouts, so a payout
    // without one makes no row.
    std::optional<QString> status, failureCode, failureMessage, method;
    // Both in epoch seconds. The arrival is the day the money is expected at the bank; the window
    // uses the creation time.
    std::optional<qint64> arrivalDate, created;
    std::optional<QString> description, statementDescriptor;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &StripePayout::id), Wire::field(u"amount", &StripePayout::amount),
                            Wire::field(u"currency", &StripePayout::currency),
                            Wire::field(u"status", &StripePayout::status),
                            Wire::field(u"failure_code", &StripePayout::failureCode),
                            Wire::field(u"failure_message", &StripePayout::failureMessage),
                            Wire::field(u"method", &StripePayout::method),
                            Wire::field(u"arrival_date", &StripePayout::arrivalDate),
                            Wire::field(u"created", &StripePayout::created),
                            Wire::field(u"description", &StripePayout::description),
                            Wire::field(u"statement_descriptor", &StripePayout::statementDescriptor));
    }
};

struct StripeSubscription : Wire::Record<StripeSubscription> {
    // The reason is how the subscription came to be canceled, while feedback and comment are what
    // the customer said about it.
    struct Cancellation : Wire::Record<Cancellation> {
        std::optional<QString> reason, feedback, comment;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"reason", &Cancellation::reason),
                                Wire::field(u"feedback", &Cancellation::feedback),
                                Wire::field(u"comment", &Cancellation::comment));
        }
    };
    struct Recurring : Wire::Record<Recurring> {
        std::optional<QString> interval;
        // How many intervals lie between two bills: month with 3 is quarterly. Absent reads as 1.
        std::optional<qint64> intervalCount;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"interval", &Recurring::interval),
                                Wire::field(u"interval_count", &Recurring::intervalCount));
        }
    };
    struct Price : Wire::Record<Price> {
        std::optional<QString> nickname;
        // In the smallest unit of the price's own currency. It is optional because not every price
        // is a fixed amount per unit, and plan() then leaves the amount out.
        std::optional<qint64> unitAmount;
        std::optional<QString> currency;
        std::optional<Recurring> recurring;
        std::optional<StripeReference> product;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"nickname", &Price::nickname),
                                Wire::field(u"unit_amount", &Price::unitAmount),
                                Wire::field(u"currency", &Price::currency),
                                Wire::field(u"recurring", &Price::recurring), Wire::field(u"product", &Price::product));
        }
    };
    struct Item : Wire::Record<Item> {
        std::optional<Price> price;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"price", &Item::price)); }
    };
    // Stripe wraps a list in an object with a data array, so the items need this extra level.
    struct Items : Wire::Record<Items> {
        QList<Item> data;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &Items::data)); }
    };

    QString id;
    std::optional<QString> status;
    std::optional<StripeReference> customer;
    // Epoch seconds. The canceled time is when the cancellation was asked for, which can be well
    // before the scheduled or actual end, so it dates the change and the other two fill ENDS.
    std::optional<qint64> created, canceledAt, cancelAt, endedAt;
    std::optional<Cancellation> cancellation;
    std::optional<Items> items;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &StripeSubscription::id),
                            Wire::field(u"status", &StripeSubscription::status),
                            Wire::field(u"customer", &StripeSubscription::customer),
                            Wire::field(u"created", &StripeSubscription::created),
                            Wire::field(u"canceled_at", &StripeSubscription::canceledAt),
                            Wire::field(u"cancel_at", &StripeSubscription::cancelAt),
                            Wire::field(u"ended_at", &StripeSubscription::endedAt),
                            Wire::field(u"cancellation_details", &StripeSubscription::cancellation),
                            Wire::field(u"items", &StripeSubscription::items));
    }

    // "Pro · $20.00 / month · + 2 more".
    std::optional<QString> plan() const;
};

struct StripeFunds : Wire::Record<StripeFunds> {
    // Smallest units again, and it can be negative, for instance after refunds; a negative balance
    // lies under any positive threshold.
    qint64 amount = 0;
    QString currency;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"amount", &StripeFunds::amount),
                            Wire::field(u"currency", &StripeFunds::currency));
    }
};

struct StripeBalanceRecord : Wire::Record<StripeBalanceRecord> {
    // Each list holds entries by currency. Available funds are compared with the threshold,
    // pending ones are only summed for display.
    QList<StripeFunds> available, pending;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"available", &StripeBalanceRecord::available),
                            Wire::field(u"pending", &StripeBalanceRecord::pending));
    }
};

// ---------------------------------------------------------------- monitors

// The four that read objects of a recent window; `now` is the check's time.
class StripeWindowMonitor : public StripeMonitor {
public:
    // Throws StripeError for a query the kind does not accept, so no monitor is left with unread
    // filters.
    StripeWindowMonitor(const StripeQuery &kind, const QString &query, const QDateTime &now);
    StripeFilters filters;
    // Fixed at construction, so running the same monitor again covers the same window. A later
    // check needs a new monitor.
    QDateTime now;
    // Whole seconds of `now` less the lookback.
    qint64 since() const;
};

class StripeFailedPayments final : public StripeWindowMonitor {
public:
    StripeFailedPayments(const QString &query, const QDateTime &now);
    // Static, so the columns can be had without a query or a client. This holds for the other
    // monitors too.
    static const QList<ResultColumn> &columns();
    // The search text for the current filters and time, built without a request.
    QString search() const;
    ResultSet run(const StripeClient &client) const override;
};

class StripeDisputes final : public StripeWindowMonitor {
public:
    StripeDisputes(const QString &query, const QDateTime &now);
    static const QList<ResultColumn> &columns();
    ResultSet run(const StripeClient &client) const override;
};

class StripePayouts final : public StripeWindowMonitor {
public:
    StripePayouts(const QString &query, const QDateTime &now);
    static const QList<ResultColumn> &columns();
    ResultSet run(const StripeClient &client) const override;
};

// Makes up to two requests, one for started and one for canceled subscriptions, as the chosen
// changes ask. One subscription can appear under both.
class StripeSubscriptions final : public StripeWindowMonitor {
public:
    StripeSubscriptions(const QString &query, const QDateTime &now);
    static const QList<ResultColumn> &columns();
    ResultSet run(const StripeClient &client) const override;
};

// Stands outside the window monitors because a balance has no period to look back over and needs
// no time of check.
class StripeBalance final : public StripeMonitor {
public:
    // The query must name a threshold here; the form's read() is the more lenient way in.
    explicit StripeBalance(const QString &query);
    StripeFilters filters;
    static const QList<ResultColumn> &columns();
    ResultSet run(const StripeClient &client) const override;
};

// ---------------------------------------------------------------- forms

struct StripeLookbackForm {
    // Kept with the hours because the default depends on it when a query has no lookback.
    QString kind;
    qint64 hours = 24;

    static StripeLookbackForm blank(const QString &kind);
    // Gives no value where the parser would throw, so callers can test the result instead of
    // catching.
    static std::optional<StripeLookbackForm> fromQuery(const QString &kind, const QString &query);
    QString query() const;
    bool operator==(const StripeLookbackForm &) const = default;
};

struct StripeSubscriptionsForm {
    QSet<QString> changes{QStringLiteral("new"), QStringLiteral("canceled")};
    qint64 hours = 24;

    static const QStringList &allChanges();
    // Describes the fields once for both directions. The set field takes its permitted words from
    // allChanges, and the hours are written by lookbackWords, which may return no word at all.
    static auto form()
    {
        using F = StripeSubscriptionsForm;
        namespace D = DeclaredForms;
        return D::fields(D::set(u"changes", u"change", &F::changes, &F::allChanges),
                         D::written(u"hours", &F::hours, &lookbackWords));
    }
    // "lookback:2d" unless the day's default.
    static QStringList lookbackWords(const qint64 &hours);
    // Unlike the lookback form's fromQuery, this lets the parser's error through to the caller.
    static StripeSubscriptionsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(StripeSubscriptionsForm);
};

struct StripeBalanceForm {
    // Text as typed; empty stands for a threshold not given yet.
    QString below;
    QString currency;

    static auto form()
    {
        using F = StripeBalanceForm;
        namespace D = DeclaredForms;
        // The plus sign turns the lambda into a plain function pointer. The code is lowercased on
        // writing, so USD typed in the form becomes currency:usd, the same form the filters store.
        return D::fields(D::word(u"below", &F::below), D::written(u"currency", &F::currency, +[](const QString &currency) {
                             return QStringList{KeyValueQueryForms::word(QStringLiteral("currency"), currency.toLower())
                                                    .value_or(QString())};
                         }));
    }
    // Accepts a query without a threshold but still throws for a malformed amount or currency.
    static StripeBalanceForm read(const QString &query);
    QUENLARK_DECLARED_FORM(StripeBalanceForm);
};
