#pragma once
// The "confluence" connector: five monitor kinds on a Confluence Cloud site
// (CQL search, mentions, page updates, comments, tasks), its sign-in form
// (typed, or reusing a saved Jira Cloud connector's site, e-mail and token),
// the sign-in test, the items of its alert rows and their live details.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "REST/ServiceProvider.h"
#include "Services/Confluence/ConfluenceMonitors.h"

#include <functional>
#include <memory>

// A saved connector ready to sign in.
struct ConfluenceAccount {
    struct Saved {
        QUrl site;
        QString email;
        static std::optional<Saved> read(const StoredConnector &connector);
    };
    QUrl site;
    QString email;
    AtlassianCredential credential;
    static QString incomplete(const QString &name);
};

// A signed-in Confluence connector: its account and the client on its site.
struct ConfluenceSession {
    ConfluenceAccount account;
    ConfluenceClient client;
};

namespace ConfluenceItems {
std::optional<QString> typeName(const std::optional<QString> &type);
QString joined(const QList<std::optional<QString>> &parts);
std::optional<ItemDetail> item(const SavedFields &row, ConfluenceMonitor::Kind kind, const QDateTime &now,
                               const QTimeZone &local);

// Reads one item's detail through the client, one request after another.
class Reader {
public:
    Reader(ConfluenceClient client, SavedFields row, QDateTime now, QTimeZone local)
        : m_client(std::move(client)), m_row(std::move(row)), m_now(std::move(now)), m_local(std::move(local))
    {
    }
    ItemDetail content(const QString &id, bool mention) const;
    ItemDetail update(const QString &id) const;
    ItemDetail attachment(const QString &id) const;
    ItemDetail comment(const QString &id, bool footer, bool mention) const;
    ItemDetail task(const QString &id) const;

private:
    ConfluencePage rendered(const QString &kindPath, const QString &id) const;
    ConfluencePage page(const QString &kindPath, const QString &id, const QList<URLEncoding::QueryItem> &query) const;
    std::pair<QString, QString> container(const std::optional<QString> &blogPost, const std::optional<QString> &page) const;
    QString kindPath() const;
    std::optional<ItemDetail::Person> author(const std::optional<QString> &accountId,
                                             const QHash<QString, QString> &names) const;
    std::optional<QUrl> link(const std::optional<ConfluenceLinks> &links) const;

    ConfluenceClient m_client;
    SavedFields m_row;
    QDateTime m_now;
    QTimeZone m_local;
};

// The live item of a row whose id is in `column`: checked, then read with
// `read`; a page Confluence no longer shows, or one the token may not read,
// says so.
using Read = std::function<ItemDetail(const Reader &, const SavedFields &row, const QString &id)>;
ItemDetail live(const SavedFields &row, const QString &column, const std::function<ConfluenceSession()> &signIn,
                const ItemClock &clock, const Read &read);
} // namespace ConfluenceItems

class ConfluenceProvider final : public ServiceProvider<ConfluenceSession, ConfluenceError> {
public:
    using Now = std::function<QDateTime()>;
    ConfluenceProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, Now now = {},
                       std::optional<QTimeZone> zone = std::nullopt);

    static const KindTable<ConfluenceSession> &kinds();

    // The form offers a saved Jira Cloud connector to reuse, when there is one.
    QList<ConnectorField> fields() const override;
    QString suggestedName(const FormValues &values) const override;
    // The name, then the site, e-mail and token, or those of a reused Jira connector.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    // A reused Jira connector brings its own token.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;
    // Only its own kinds' queries are its to judge.
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // The saved site and e-mail are read again at every sign-in.
    ConfluenceSession session(const SignIn &signIn) const override;
    // The account the token signs in as.
    ConnectorIdentity identity(const ConfluenceSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};
