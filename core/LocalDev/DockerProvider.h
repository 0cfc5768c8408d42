#pragma once
// The "docker" connector: monitors of the containers of a container engine
// on this computer (Docker, Podman, Colima, Rancher Desktop), read through
// the engine's Unix socket. Containers that crash, run out of memory, keep
// restarting, turn unhealthy or cannot start, and running containers over a
// memory or CPU limit. Nothing read leaves this computer.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/LocallyStoredProviders.h"
#include "LocalDev/DockerMonitors.h"

#include <functional>
#include <memory>

class DockerProvider final : public LocallyStoredProvider, public ItemDetailing, public ChoiceListing {
public:
    using Now = std::function<QDateTime()>;
    DockerProvider(LocalConnectorStore store, std::shared_ptr<const DockerSource> source, DockerSockets sockets,
                   Now now);
    // Over the store, with the engine client, this user's sockets and the clock.
    explicit DockerProvider(LocalConnectorStore store);

    static MonitorKind down();
    static MonitorKind usage();

    // The socket of the named connector (the default one when no name).
    DockerSocket socket(const std::optional<QString> &connector) const;

    struct Samples {
        QList<DockerRows::Sampled> samples;
        qsizetype skipped = 0;
    };
    // At most 8 requests open at once. A missing or refusing engine throws;
    // any other failure of one sample only counts it as skipped.
    static Samples samples(const QList<DockerContainer> &containers, const QString &socket,
                           const DockerSource &source);

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    QString testNote() const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override;
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // ItemDetailing (DockerItems.cpp)
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;
    // ChoiceListing (DockerItems.cpp): "containers" and "projects".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

private:
    std::optional<QString> socketSetting(const FormValues &values) const;
    QString describe(const DockerSocket &socket) const;

    LocalConnectorStore m_store;
    std::shared_ptr<const DockerSource> m_source;
    DockerSockets m_sockets;
    Now m_now;
};
