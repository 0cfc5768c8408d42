#pragma once
// The "vercel" connector: deployments, stuck builds and domain problems over
// the Vercel REST API, its connector form (name and access token), the
// sign-in test, notes about the token itself on every check, the team and
// project pickers, and the items of its alert rows.

#include "REST/ServiceProvider.h"
#include "Services/Vercel/VercelClient.h"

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

class VercelProvider final : public ListingServiceProvider<VercelClient, VercelError> {
public:
    VercelProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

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

    // Always the service's own address, whatever a connectors file says.
    VercelClient session(const SignIn &signIn) const override;
    ConnectorIdentity identity(const VercelClient &client) const override;
    // The notes about the token, at most once an hour per connector.
    void afterRun(QueryAnswer &answer, const VercelClient &client, const QString &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<VercelTokenNotes> m_tokenNotes;
};
