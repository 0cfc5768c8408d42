#pragma once
// The "stripe" connector: failed payments, new disputes, subscription
// changes, failed payouts and a low balance of a Stripe account read with a
// restricted key; its connector form (name and key), the key checks that
// refuse keys able to do more than read, and the five-probe test that says
// what the key may read.

#include "Connectors/ItemDetailing.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Stripe/StripeMonitors.h"
#include "Support/Clock.h"

#include <memory>

class StripeProvider final : public TokenConnectorProvider, public ItemDetailing {
public:
    StripeProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const MonitorKind &failedPayments();
    static const MonitorKind &disputes();
    static const MonitorKind &subscriptions();
    static const MonitorKind &payouts();
    static const MonitorKind &balance();
    static const KindTable<StripeClient> &kinds();

    // The sentence a trimmed key is refused with, if it is.
    static std::optional<QString> keyProblem(const QString &key);

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // The key first, then the name; the key's mode as the one setting.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // TokenConnectorProvider: a fixed host, so no address fields.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    QString tokenField() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ItemDetailing: the item of a row without a request, and the live one
    // read with one GET of the object the row names.
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // The client of a saved connector (the default one without a name); a
    // stored key that could do more than read is refused here too.
    StripeClient client(const std::optional<QString> &connector) const;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
};
