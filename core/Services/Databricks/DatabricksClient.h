#pragma once
// The bottom of the Databricks connector: the workspace address a user
// pastes, the one error class with its sentences, throttling mark and
// check-log categories, the failure mapping of a reply, and the workspace
// client (one bearer token, sent only over https to the workspace host).

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace DatabricksNames {
// A made-up workspace address for placeholders and sentences.
inline QString exampleWorkspace() { return QStringLiteral("https://dbc-1a2b3c4d-5e6f.cloud.databricks.com"); }
// Azure's workspace domain; per-workspace hosts there begin with "adb-".
inline QString azureDomain() { return QStringLiteral("azuredatabricks.net"); }
// Personal access tokens begin so.
inline QString tokenPrefix() { return QStringLiteral("dapi"); }
} // namespace DatabricksNames

struct DatabricksWorkspace {
    QString host; // lower case, an optional ":port", no scheme or path

    bool operator==(const DatabricksWorkspace &) const = default;

    // The workspace of a pasted address; DatabricksError::invalid otherwise.
    static DatabricksWorkspace parse(const std::optional<QString> &text);
    QUrl base() const { return QUrl(QStringLiteral("https://") + host); }
};

enum class DatabricksErrorKind {
    noConnector,
    invalid,
    unknownKind,
    notAllowed,
    notFound,
    throttled,
    refused,
    sql,
    statementEnded,
    malformed,
    server,
    tokenRefused,
    otherWorkspace,
    tokensDisabled,
    notWorkspace,
    redirected,
    timedOut,
};

class DatabricksError : public ServiceErrorTable<DatabricksError, DatabricksErrorKind> {
public:
    using Kind = DatabricksErrorKind;

    static DatabricksError notAllowed(std::optional<QString> message, std::optional<QString> hint)
    {
        DatabricksError e(Kind::notAllowed);
        e.m_said = std::move(message);
        e.m_hint = std::move(hint);
        return e;
    }
    static DatabricksError notFound(QString text) { return of(Kind::notFound, std::move(text)); }
    static DatabricksError throttled(std::optional<QString> retryAfter)
    {
        DatabricksError e(Kind::throttled);
        e.m_extra = std::move(retryAfter);
        return e;
    }
    static DatabricksError sql(QString message, std::optional<QString> sqlState)
    {
        DatabricksError e(Kind::sql, std::move(message));
        e.m_extra = std::move(sqlState);
        return e;
    }
    static DatabricksError statementEnded(QString state) { return of(Kind::statementEnded, std::move(state)); }
    static DatabricksError malformed(QString detail) { return of(Kind::malformed, std::move(detail)); }
    static DatabricksError server(int status, std::optional<QString> message)
    {
        DatabricksError e(Kind::server);
        e.m_status = status;
        e.m_said = std::move(message);
        return e;
    }
    static DatabricksError tokenRefused() { return of(Kind::tokenRefused); }
    static DatabricksError otherWorkspace() { return of(Kind::otherWorkspace); }
    static DatabricksError tokensDisabled() { return of(Kind::tokensDisabled); }
    static DatabricksError notWorkspace() { return of(Kind::notWorkspace); }
    static DatabricksError redirected() { return of(Kind::redirected); }
    static DatabricksError timedOut() { return of(Kind::timedOut); }

    int status() const { return m_status; }
    const std::optional<QString> &hint() const { return m_hint; }
    // The same error carrying a hint (a not-allowed error without one).
    DatabricksError withHint(const QString &hint) const;

    static const Rows &rows();
    // A server's answer takes the category of its status; the rest, the table's.
    CheckErrorCategory checkCategory() const override
    {
        return m_kind == Kind::server ? statusCategory(m_status) : ServiceErrorTable::checkCategory();
    }
    bool isThrottle() const override { return m_kind == Kind::throttled; }
    bool operator==(const DatabricksError &other) const
    {
        return sameBase(other) && m_status == other.m_status && m_hint == other.m_hint && m_extra == other.m_extra;
    }

    // ---- what the REST client asks of a service's error
    static QString service() { return QStringLiteral("Databricks"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The "message" of Databricks' error document, when the body is one.
    static std::optional<QString> message(QByteArrayView body);
    // A 2xx answer of markup (a sign-in page) is not a workspace.
    static std::optional<RESTError<DatabricksError>> notData(const HTTPReply &reply);
    static RESTError<DatabricksError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said,
                                              const std::optional<QString> &about, const RESTRedactor &redact);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    int m_status = 0;
    std::optional<QString> m_hint;
    std::optional<QString> m_extra; // the retry time or the SQL state
};

// The error document of a failed request.
struct DatabricksErrorBody {
    std::optional<QString> errorCode;
    std::optional<QString> message;

    bool operator==(const DatabricksErrorBody &) const = default;
    // None when the body is not JSON or carries neither member.
    static std::optional<DatabricksErrorBody> read(QByteArrayView body);
};

using DatabricksClient = RESTClient<DatabricksError>;

namespace DatabricksAPI {

// "Authorization: Bearer <token>" to https://<host>; the token is its secret.
DatabricksClient client(const DatabricksWorkspace &workspace, const QString &token,
                        std::shared_ptr<HTTPFetching> http);

// The workspace key of the caches: the client's host.
QString workspaceKey(const DatabricksClient &client);

// Reads a listing by "page_token" (the page's nextPageToken) through the
// kit's paging: `itemsOf` takes a page's items. At most `maxPages` pages; a
// token already sent or a page of items already read ends the listing
// incomplete, and no item is kept twice. `decode` reads a reply into a page.
template <typename Item, typename Page, typename ItemsOf>
Paging::Pages<Item> list(const DatabricksClient &client, const QString &path,
                         const QList<URLEncoding::QueryItem> &query, int maxPages,
                         const std::optional<QString> &about, ItemsOf &&itemsOf,
                         Page (*decode)(const HTTPReply &) = &DatabricksClient::decode<Page>)
{
    return Paging::collect<Item, Page>(
        client.url(path, query), [&](const QUrl &url) { return client.get(url, about); }, decode, itemsOf,
        Paging::byCursor<Page>(QStringLiteral("page_token"), [](const Page &page) { return page.nextPageToken; }),
        maxPages);
}

} // namespace DatabricksAPI
