#pragma once
// The "confluence" connector: five monitor kinds on a Confluence Cloud site
// (CQL search, mentions, page updates, comments, tasks), its sign-in form
// (typed, or reusing a saved Jira Cloud connector's site, e-mail and token),
// the sign-in test, the items of its alert rows and their live details.

#include "Connectors/ItemDetailing.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/Confluence/ConfluenceMonitors.h"

#include <functional>

// A saved connector ready to sign in.
struct ConfluenceAccount {
    struct Saved {
        QUrl site;
        QString email;
        static std::optional<Saved> read(const StoredConnector &connector);
    };
    QUrl site;
    AtlassianCredential credential;
    static QString incomplete(const QString &name);
};

namespace ConfluenceItems {
std::optional<QString> typeName(const std::optional<QString> &type);
QString joined(const QList<std::optional<QString>> &parts);
std::optional<ItemDetail> item(const SavedFields &row, const QString &kind, const QDateTime &now, const QTimeZone &local);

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
} // namespace ConfluenceItems

class ConfluenceProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    using Now = std::function<QDateTime()>;
    ConfluenceProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, Now now = {},
                       std::optional<QTimeZone> zone = std::nullopt);

    static const MonitorKind &search();
    static const MonitorKind &mentions();
    static const MonitorKind &updates();
    static const MonitorKind &comments();
    static const MonitorKind &tasks();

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
    // A blank token is kept only while the site and e-mail read as saved.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    ConfluenceAccount account(const std::optional<QString> &connector) const;

private:
    QDateTime now() const;
    QTimeZone zone() const;

    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    Now m_now;
    std::optional<QTimeZone> m_zone;
};
