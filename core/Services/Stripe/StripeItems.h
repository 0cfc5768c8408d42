#pragma once
// The items of Stripe alert rows, built from the saved row alone: a failed
// payment, a dispute, a failed payout, a subscription change and a low
// balance, with their states, tones, facts and glances.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"

#include <QtCore/QDateTime>

class StripeClient;

namespace StripeItems {
std::optional<ItemDetail> payment(const SavedFields &row);
std::optional<ItemDetail> dispute(const SavedFields &row);
std::optional<ItemDetail> payout(const SavedFields &row);
std::optional<ItemDetail> subscription(const SavedFields &row, const QDateTime &now);
std::optional<ItemDetail> balance(const SavedFields &row);

std::pair<QString, ItemDetail::Tone> disputeState(const std::optional<QString> &status);
std::pair<QString, ItemDetail::Tone> subscriptionState(const std::optional<QString> &change,
                                                       const std::optional<QString> &status,
                                                       const std::optional<QDateTime> &ends, const QDateTime &now);
// The live items: one GET of the object the row names.
ItemDetail livePayment(const QString &id, const SavedFields &row, const StripeClient &client);
ItemDetail liveDispute(const QString &id, const SavedFields &row, const StripeClient &client);
ItemDetail livePayout(const QString &id, const SavedFields &row, const StripeClient &client);
ItemDetail liveSubscription(const QString &id, const SavedFields &row, const StripeClient &client,
                            const QDateTime &now);
ItemDetail liveBalance(const QString &currency, const SavedFields &row, const StripeClient &client);

// The abbreviated month and the day ("May 8"), in the user's locale and zone.
std::optional<QString> day(const std::optional<QDateTime> &date);
} // namespace StripeItems
