#pragma once
// The RSS / Atom connector: monitors that watch a web feed for new entries,
// or for new entries saying one of their keywords. A saved connector is only
// a name for public feeds; for a private feed it names one site and holds the
// password (HTTP Basic with a user name) or token sent there and nowhere else.

#include "Connectors/DeclaredForms.h"
#include "REST/LocalServiceProvider.h"
#include "Services/Feeds/FeedParser.h"
#include "Support/WebError.h"
#include "Transports/WebFetch.h"

#include <memory>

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

// A feed connector signed in: its client, and the user name a private feed
// is read as (empty with a token or none).
struct FeedSession {
    WebClient web;
    QString user;
};

class RSSProvider final : public LocalServiceProvider<FeedSession, WebError> {
public:
    RSSProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                std::shared_ptr<WebCache> cache = nullptr);

    static const KindTable<FeedSession> &kinds();
    static const MonitorKind &entries() { return kinds().at(QStringLiteral("rss.entries")).kind(); }

    // The feed at the address; a body that is no feed is WebError::unreadable.
    static Feed feed(const QUrl &url, const WebClient &client);

    FeedSession session(const SignIn &signIn) const override;
    ConnectorIdentity identity(const FeedSession &session) const override;
    QString suggestedName(const FormValues &values) const override;
    // Whatever the kind, a query reads as a feed's.
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;
    QString openTitle() const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<WebCache> m_cache;
};

namespace RSSItems {
// The item of a saved row; none without a title or an id.
std::optional<ItemDetail> entry(const SavedFields &row);
// The item of an entry read again from its feed.
ItemDetail entry(const Feed::Entry &entry, const Feed &feed, const ItemDetail &saved);
} // namespace RSSItems
