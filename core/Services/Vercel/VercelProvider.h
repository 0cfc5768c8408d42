#pragma once
// The "vercel" connector: deployments, stuck builds and domain problems over
// the Vercel REST API, its connector form (name and access token), the
// sign-in test, notes about the token itself on every check, the team and
// project pickers, and the items of its alert rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Vercel/VercelAPI.h"
#include "Support/Clock.h"

#include <memory>
#include <mutex>

// What a connector's token notes were at a moment, kept for an hour so the
// token is not asked about on every check.
class VercelTokenNotes {
public:
    std::optional<QStringList> notes(const QString &connector, const QDateTime &now) const;
    void store(const QString &connector, const QDateTime &at, const QStringList &notes);

private:
    mutable std::mutex m_lock;
    QHash<QString, std::pair<QDateTime, QStringList>> m_kept;
};

class VercelProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    VercelProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const MonitorKind &deployments();
    static const MonitorKind &stuck();
    static const MonitorKind &domains();
    static const KindTable<VercelClient> &kinds();

    struct TokenMetadata {
        std::optional<double> expiresAt;
        bool leaked = false;
        struct Scope {
            std::optional<QString> type, teamId;
        };
        QList<Scope> scopes;
    };
    // The description of the client's token; none when the token may not read it.
    static std::optional<TokenMetadata> metadata(const VercelClient &client);
    // The notes about a token: a check's (expiring within 7 days, leaked) or the test's.
    static QStringList notes(const TokenMetadata &metadata, const QDateTime &now, bool forTest);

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

    // ChoiceListing: "teams" and "projects".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // The client of a saved connector, and that connector's stored name.
    std::pair<VercelClient, QString> client(const std::optional<QString> &connector) const;

private:
    QStringList warnings(const QString &connector, const VercelClient &client) const;

    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
    std::shared_ptr<VercelTokenNotes> m_tokenNotes;
};
