#pragma once
// The bottom of the GitLab connector: which typed addresses name a GitLab
// installation and where its REST API lives, the connector's one error class
// with GitLab's mapping of a failed reply, the user record GitLab's answers
// embed, the client (the "PRIVATE-TOKEN" header, the token as its secret),
// the one-page request every monitor sends, and the query words the monitors
// share.

#include "Connectors/KeyValueFilters.h"
#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <variant>

namespace GitLabNames {
// The public service's host, and the example self-managed host of messages.
inline QString publicHost() { return QStringLiteral("gitlab.com"); }
inline QString exampleServer() { return QStringLiteral("gitlab.example.com"); }
} // namespace GitLabNames

enum class GitLabErrorKind { noConnector, invalid, missingScope, refused, failed, unknownKind, tokenRefused, redirected };

class GitLabError : public ServiceErrorTable<GitLabError, GitLabErrorKind> {
public:
    using Kind = GitLabErrorKind;

    static GitLabError missingScope(std::optional<QString> scope);
    static GitLabError tokenRefused() { return of(Kind::tokenRefused); }
    static GitLabError redirected() { return of(Kind::redirected); }

    // The scopes GitLab says a request needs (missingScope).
    const std::optional<QString> &scope() const { return m_scope; }

    static const Rows &rows();
    bool operator==(const GitLabError &other) const;

    // What the REST layer reads of the error class.
    static QString service() { return QStringLiteral("GitLab"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::convertFromSnakeCase; }
    using ServiceErrorTable::message;
    // GitLab's error answer as one readable text: "message" (a text, or an
    // object of field complaints), else "error_description", else "error",
    // without a leading HTTP status.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<GitLabError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;

    std::optional<QString> m_scope;
};

struct GitLabHost {
    QString name; // lower-case host, optional ":port", optional installation path as typed
    QUrl api;     // "https://" + name + "/api/v4"

    static const GitLabHost &dotCom();
    // Reads a connector form's address; the public service for an empty one.
    static std::variant<GitLabHost, GitLabError> parse(const std::optional<QString> &text);

    bool operator==(const GitLabHost &) const = default;
};

// A user inside GitLab's answers ("username" is required).
struct GitLabUser : Wire::Record<GitLabUser> {
    QString username;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"username", &GitLabUser::username), Wire::field(u"name", &GitLabUser::name),
                            Wire::field(u"avatar_url", &GitLabUser::avatarUrl));
    }
};

using GitLabClient = RESTClient<GitLabError>;
using GitLabMonitor = ServiceMonitor<GitLabClient>;

namespace GitLabAPI {

// A client of the API base with the token in "PRIVATE-TOKEN" and as the one secret.
GitLabClient client(const QUrl &api, const QString &token, std::shared_ptr<HTTPFetching> http);

// Every list is read as one page of at most this many items.
constexpr int pageSize = 100;

template <typename T>
struct Page {
    QList<T> items;
    // False only when more items really exist: a full page whose
    // "x-next-page" names a following page. A short page, or a header that is
    // blank or not a page number, announces nothing.
    bool complete = true;
};

// Whether a page of `count` items with the reply's "x-next-page" header is
// the whole list.
bool pageComplete(const HTTPReply &reply, qsizetype count, int perPage = pageSize);

// One GET of a list: the address from components, GitLab's failure mapping
// naming `about`, the body read as a JSON array of T. Never follows a next page.
template <typename T>
Page<T> page(const GitLabClient &client, const QStringList &path, const QList<URLEncoding::QueryItem> &query,
             const std::optional<QString> &about, int perPage = pageSize)
{
    const HTTPReply reply = client.get(client.url(path, query), about);
    Page<T> page;
    page.items = GitLabClient::decode<QList<T>>(reply);
    page.complete = pageComplete(reply, page.items.size(), perPage);
    return page;
}

} // namespace GitLabAPI

namespace GitLabQueryWords {

// The query's words read with the GitLab error and the example "project:acme/api".
KeyValueFilters parse(const QString &text, const QueryWords &words);
// The "project" values, each a path of two or more plain names; the first
// that is not fails naming it.
QStringList projects(const KeyValueFilters &filters);
bool isProject(const QString &text);
// The key's one value lower-cased, one of `allowed`, or the fallback when not given.
QString one(const KeyValueFilters &filters, const QString &key, const QStringList &allowed, const QString &fallback);
// "build_failed" -> "Build failed": "_" and "-" read as spaces, first letter up.
QString readable(const QString &word);

} // namespace GitLabQueryWords
