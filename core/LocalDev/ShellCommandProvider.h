#pragma once
// The "shell" connector: monitors whose query is a command line, run on this
// computer as the user in the connector's folder with its time-out; their
// output lines, JSON rows or failing exit status become rows.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Transports/LoginEnvironment.h"

#include <memory>
#include <optional>

class ShellRunning;

class ShellProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    static constexpr qint64 defaultTimeout = 30;
    static constexpr qint64 longestTimeout = 600;

    // Without an environment, the fallback login environment of this
    // process's own variables and `home`.
    ShellProvider(LocalConnectorStore store, std::shared_ptr<const ShellRunning> runner,
                  std::optional<LoginEnvironment> environment, QString home);

    // The user's home folder, as the registry gives it to the local providers.
    static QString homeFolder();

    static MonitorKind lines();
    static MonitorKind jsonRows();
    static MonitorKind exitCode();

    // The working folder a "directory" setting names: the home folder when
    // blank. Throws ShellError::invalid.
    static QString folder(const std::optional<QString> &text, const QString &home);
    // Whole seconds from 1 to longestTimeout; defaultTimeout when blank.
    // Throws ShellError::invalid.
    static qint64 timeout(const std::optional<QString> &text);
    // "~", "~/rest" for paths under the home folder, others unchanged.
    static QString display(const QString &path, const QString &home);
    // The tone a status word of a JSON row reads as.
    static ItemDetail::Tone tone(const std::optional<QString> &status);

    const LoginEnvironment &environment() const { return m_environment; }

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
    LocalConnectorStore store() const override;
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<const ShellRunning> m_runner;
    LoginEnvironment m_environment;
    QString m_home;
};
