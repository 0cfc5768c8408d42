#pragma once
// The bottom of the GitHub connector: where a connector's REST API lives,
// the connector's one error class with its sentences and check-log
// categories, the GitHub flavour of the REST client (its fixed headers, a GET
// that names the permission it needs, GitHub's mapping of a failed reply)
// and the paging of GitHub's lists.

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <variant>

namespace GitHubNames {
// The public service's host, its data-residency domain, and an example
// Enterprise Server host for messages.
inline QString publicHost() { return QStringLiteral("github.com"); }
inline QString residencyDomain() { return QStringLiteral("ghe.com"); }
inline QString exampleServer() { return QStringLiteral("github.example.com"); }
// "github.com › Settings › Developer settings › Personal access tokens › Fine-grained tokens"
QString tokenPagePath();
} // namespace GitHubNames

enum class GitHubErrorKind { noConnector, invalid, refused, failed, cannotRead, moved, unknownKind };

class GitHubError : public ServiceErrorTable<GitHubError, GitHubErrorKind> {
public:
    using Kind = GitHubErrorKind;

    static GitHubError cannotRead(QString subject, bool visible, std::optional<QString> needs,
                                  std::optional<QString> scopes);
    static GitHubError moved(QString subject) { return of(Kind::moved, std::move(subject)); }

    bool visible() const { return m_visible; }
    const std::optional<QString> &needs() const { return m_needs; }
    const std::optional<QString> &scopes() const { return m_scopes; }

    static const Rows &rows();
    // A repository it cannot read is a permission when the token sees it.
    CheckErrorCategory checkCategory() const override;

    bool operator==(const GitHubError &other) const;

    // What the REST layer reads of the error class.
    static QString service() { return QStringLiteral("GitHub"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::convertFromSnakeCase; }
    static RESTError<GitHubError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;

    bool m_visible = false;
    std::optional<QString> m_needs;
    std::optional<QString> m_scopes;
};

struct GitHubHost {
    QString name; // lower case, no scheme, no "/api/v3"; may carry ":port"
    QUrl api;     // the REST API's base

    static const GitHubHost &dotCom();
    // Normalises and classifies a connector form's host field; the public
    // service for an empty one.
    static std::variant<GitHubHost, GitHubError> parse(const std::optional<QString> &text);

    bool operator==(const GitHubHost &) const = default;
};

// An account inside GitHub's answers ("login" is required).
struct GitHubLogin : Wire::Record<GitHubLogin> {
    QString login;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"login", &GitHubLogin::login)); }
};

using GitHubClient = RESTClient<GitHubError>;

namespace GitHubAPI {

// A client of the API base: "Authorization: Bearer <token>", the GitHub
// media type, the API version, and the token as the one secret.
GitHubClient client(const QUrl &api, const QString &token, std::shared_ptr<HTTPFetching> http);

// One GET through the client's failure check about `about`; a cannot-read
// failure names `reading`, the fine-grained permission the request needs.
HTTPReply get(const GitHubClient &client, const QUrl &url, const std::optional<QString> &about,
              const std::optional<QString> &reading, const HTTPHeaders &extra = {});

// Whether a next-page address continues from a non-empty "after" or
// "before" cursor.
bool continuesFromCursor(const QUrl &url);

template <typename T>
using Pages = Paging::Pages<T>;

// A JSON array of T, each element read by Decoder::decode.
template <typename T, typename Decoder>
struct ListOf {
    QList<T> items;
    static ListOf decode(const JsonReader &reader)
    {
        reader.requireKind(JSONValue::Kind::array, u"an array");
        ListOf list;
        list.items.reserve(reader.size());
        for (qsizetype i = 0; i < reader.size(); ++i)
            list.items.append(Decoder::decode(reader.element(i)));
        return list;
    }
};

// Reads up to 10 pages of a list, following "link" next pages on the API's
// own host; with followsNumbers false only cursor links are followed and
// any other next link ends the list as incomplete.
template <typename T, typename Decoder = T>
Pages<T> pagesOf(const GitHubClient &client, const QUrl &first, const QString &about, const QString &reading,
                 bool followsNumbers)
{
    using Page = ListOf<T, Decoder>;
    return Paging::collect<T, Page>(
        first, [&](const QUrl &url) { return get(client, url, about, reading); },
        [](const HTTPReply &reply) { return GitHubClient::decode<Page>(reply); },
        [](Page &page) { return std::move(page.items); },
        Paging::byLink<Page>(client.base(), GitHubError::service(),
                             followsNumbers ? std::function<bool(const QUrl &)>() : continuesFromCursor));
}

} // namespace GitHubAPI
