#pragma once
// The "statuspage" connector: public status pages that publish Statuspage's
// JSON documents. A connector is only a name (the pages are public); every
// monitor names its page, and every check reads the page's one summary.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/StatusPage/StatusPageClient.h"

#include <memory>

class StatusPageProvider final : public LocallyStoredProvider, public ItemDetailing, public ChoiceListing {
public:
    StatusPageProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const MonitorKind &incidents();
    static const MonitorKind &components();
    static const MonitorKind &status();

    // The web client of a saved connector: public, no credential, no cache.
    WebClient client(const std::optional<QString> &connector) const;

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // ChoiceListing: "pages" and "components".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing (StatusPageItems.cpp)
    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
};
