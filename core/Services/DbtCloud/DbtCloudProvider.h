#pragma once
// The "dbtcloud" connector: failed and long job runs and stale sources of
// one dbt Cloud account, its connector form (access URL, account, token,
// name), the sign-in test that lists the visible jobs, and the job picker.
// Job names are remembered for the facts beside a monitor.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/DbtCloud/DbtCloudMonitors.h"
#include "Support/Clock.h"

#include <memory>

class DbtCloudProvider final : public TokenConnectorProvider, public ChoiceListing, public ItemDetailing {
public:
    DbtCloudProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                     NameCache &names = NameCache::shared(), NowFunction now = systemNow());

    static const MonitorKind &runs();
    static const MonitorKind &longRuns();
    static const MonitorKind &freshness();
    static const KindTable<DbtCloudClient> &kinds();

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

    // TokenConnectorProvider: the access URL and the account say where the token goes.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ChoiceListing: "jobs".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing: a run or a source of a row, and its live detail.
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    DbtCloudClient client(const std::optional<QString> &connector) const;

private:
    static std::optional<DbtCloudPlace> place(const QMap<QString, QString> &settings);
    void rememberJob(const DbtCloudPlace &place, const std::optional<QString> &id,
                     const std::optional<QString> &name) const;

    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
