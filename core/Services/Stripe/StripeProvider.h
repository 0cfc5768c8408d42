#pragma once
// The "stripe" connector: failed payments, new disputes, subscription
// changes, failed payouts and a low balance of a Stripe account read with a
// restricted key; its connector form (name and key), the key checks that
// refuse keys able to do more than read, and the five-probe test that says
// what the key may read.

#include "REST/ServiceProvider.h"
#include "Services/Stripe/StripeMonitors.h"

#include <memory>

class StripeProvider final : public ServiceProvider<StripeClient, StripeError> {
public:
    StripeProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const KindTable<StripeClient> &kinds();
    // The kinds' descriptions, as the query forms register them.
    static const MonitorKind &failedPayments() { return kinds().at(StripeKindIDs::failedPayments()).kind(); }
    static const MonitorKind &disputes() { return kinds().at(StripeKindIDs::disputes()).kind(); }
    static const MonitorKind &subscriptions() { return kinds().at(StripeKindIDs::subscriptions()).kind(); }
    static const MonitorKind &payouts() { return kinds().at(StripeKindIDs::payouts()).kind(); }
    static const MonitorKind &balance() { return kinds().at(StripeKindIDs::balance()).kind(); }

    // The sentence a trimmed key is refused with, if it is.
    static std::optional<QString> keyProblem(const QString &key);

    // "stripe-test" for a test-mode key; else "stripe".
    QString suggestedName(const FormValues &values) const override;
    // The key first, then the name; the key's mode as the one setting.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // A stored key that could do more than read is refused here too: a key
    // put in by hand is held to the same rule as a typed one.
    StripeClient session(const SignIn &signIn) const override;
    // The key's mode, and which of the five objects it may read.
    ConnectorIdentity identity(const StripeClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};
