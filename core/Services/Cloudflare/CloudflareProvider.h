#pragma once
// The "cloudflare" connector: failed Pages deployments, Worker errors and
// zone problems, its connector form (name and API token), the sign-in test
// that verifies the token and lists its accounts, the account, project and
// Worker pickers, and the items of its alert rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Cloudflare/CloudflareClient.h"
#include "Support/Clock.h"

#include <memory>

class CloudflareProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    CloudflareProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                       NameCache &names = NameCache::shared(), NowFunction now = systemNow());

    static const MonitorKind &pages();
    static const MonitorKind &workers();
    static const MonitorKind &zones();
    static const KindTable<CloudflareClient> &kinds();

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

    // TokenConnectorProvider: a fixed host, so no address fields.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ChoiceListing: "accounts", "projects" and "scripts" (the last two
    // within an "account").
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // The client of a saved connector (the default one without a name).
    CloudflareClient client(const std::optional<QString> &connector) const;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
