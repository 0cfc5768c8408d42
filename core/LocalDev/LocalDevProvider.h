#pragma once
// The "localdev" connector: monitors that watch this computer itself (two
// programs on one port, a program starting to listen, a local server that
// stops answering, processes over a memory or CPU limit). Its one connector
// carries no settings: it only gives monitors a name to point at.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "LocalDev/LocalDevQuery.h"

#include <memory>

class LocalDevSource;
struct LocalProbe;

class LocalDevProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    LocalDevProvider(LocalConnectorStore store, std::shared_ptr<const LocalDevSource> source, QString home);

    static MonitorKind conflicts();
    static MonitorKind ports();
    static MonitorKind down();
    static MonitorKind heavy();

    // A port probe or an address probe of the target.
    LocalProbe probe(const LocalDevQuery::Target &target) const;

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> problemAdding(const FormValues &values) const override;
    QString testNote() const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override;
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // ItemDetailing (LocalDevItems.cpp)
    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    QString shortFolder(const QString &path) const;

    LocalConnectorStore m_store;
    std::shared_ptr<const LocalDevSource> m_source;
    QString m_home;
};
