#pragma once
// The "supabase" connector: one project and a personal access token; the
// health, advisors and read-only SQL monitors, the form checks that refuse a
// project API key, and the sign-in test that reads the project and the
// account's profile.

#include "Connectors/ItemDetailing.h"
#include "Connectors/NameCache.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Supabase/SupabaseMonitors.h"

#include <memory>

class SupabaseProvider final : public TokenConnectorProvider, public ItemDetailing {
public:
    SupabaseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                     NameCache &names = NameCache::shared());

    static const MonitorKind &sql();
    static const MonitorKind &health();
    static const MonitorKind &advisors();
    static const KindTable<SupabaseClient> &kinds();
    static QString serviceName(const QString &id);
    static std::optional<QString> tokenProblem(const QString &token);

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

    // The project, then the token, then the name.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;
    std::optional<QString> detail(const StoredConnector &connector) const override;

    // ItemDetailing: health and advisor rows are items; SQL rows are not.
    bool hasItems(const QString &kind) const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    SupabaseClient client(const std::optional<QString> &connector) const;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
