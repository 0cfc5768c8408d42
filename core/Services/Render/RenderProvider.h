#pragma once
// The "render" connector: failed deploys and suspended services over the
// Render REST API, its connector form (name and API key), the sign-in test
// that lists the key's workspaces, the workspace and service pickers, and
// the items of its alert rows with their live details.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Render/RenderAPI.h"
#include "Support/Clock.h"

#include <memory>

class RenderProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    RenderProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                   NameCache &names = NameCache::shared(), NowFunction now = systemNow());

    static const MonitorKind &deploys();
    static const MonitorKind &suspended();
    static const KindTable<RenderClient> &kinds();

    // The suspended-service item of a row; none without "SERVICE".
    static std::optional<ItemDetail> suspendedService(const SavedFields &row, bool resumed);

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

    // ChoiceListing: "workspaces" and "services".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // Puts the service names of a check's rows into the name cache.
    void remember(const ResultSet &result, const QString &connector) const;

private:
    RenderClient client(const QString &key) const;

    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
