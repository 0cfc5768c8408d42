#pragma once
// The RSS / Atom connector: monitors that watch a web feed for new entries,
// or for new entries saying one of their keywords. A saved connector is only
// a name for public feeds; for a private feed it names one site and holds the
// password (HTTP Basic with a user name) or token sent there and nowhere else.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Connectors/DeclaredForms.h"
#include "Services/Feeds/FeedParser.h"

#include <memory>

class HTTPFetching;
class SavedFields;
class WebCache;
struct WebClient;

// A monitor's query: "feed:<address or path> keyword:<phrase> ...".
struct RSSQuery {
    QString feed; // as written
    QStringList keywords;

    // Throws WebError::invalid with the reader's or the address's sentence.
    explicit RSSQuery(const QString &text);

    static QString exampleFeed();
    bool operator==(const RSSQuery &) const = default;
};

struct RSSForm {
    QString feed;
    QStringList keywords;

    static auto form()
    {
        using F = RSSForm;
        return DeclaredForms::fields(DeclaredForms::word(u"feed", &F::feed),
                                     DeclaredForms::written(u"keywords", &F::keywords, &keywordWords));
    }
    // "keyword:<phrase>" each, the phrase as one word ("release+notes").
    static QStringList keywordWords(const QStringList &keywords);
    static RSSForm read(const QString &query);
    QUENLARK_DECLARED_FORM(RSSForm);
};
static_assert(KeyValueQueryForm<RSSForm>);

namespace RSSEntries {
QList<ResultColumn> columns();
// One row per entry that says a keyword (every entry without keywords).
ResultSet result(const Feed &feed, const RSSQuery &query);
} // namespace RSSEntries

class RSSProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    RSSProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                std::shared_ptr<WebCache> cache = nullptr);

    static MonitorKind entries();

    WebClient client(const std::optional<QString> &name) const;
    // The feed at the address; a body that is no feed is WebError::unreadable.
    static Feed feed(const QUrl &url, const WebClient &client);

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

    // ItemDetailing (RSSItems.cpp)
    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<WebCache> m_cache;
};

namespace RSSItems {
// The item of a saved row; none without a title or an id.
std::optional<ItemDetail> entry(const SavedFields &row);
// The item of an entry read again from its feed.
ItemDetail entry(const Feed::Entry &entry, const Feed &feed, const ItemDetail &saved);
} // namespace RSSItems
