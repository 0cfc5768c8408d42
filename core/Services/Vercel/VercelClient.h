#pragma once
// The bottom of the Vercel connector: its one error class with the
// sentences and check-log categories, the client of the Vercel REST API
// (one bearer token), the query item that selects a team, the cursor paging
// of its lists, and the small records the other Vercel files share.

#include "REST/ServiceErrors.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace VercelNames {
inline QString apiBase() { return QStringLiteral("https://api.vercel.com"); }
inline QString webHost() { return QStringLiteral("vercel.com"); }
// "vercel.com/account/tokens"
inline QString tokenPage() { return webHost() + QStringLiteral("/account/tokens"); }
// "Initializing" of "INITIALIZING", "Build failed" of "BUILD_FAILED".
QString readable(const QString &word);
} // namespace VercelNames

enum class VercelErrorKind {
    noConnector, invalid, refused, notAllowed, teamPolicy, failed, domainGone, unknownKind, tokenRefused,
    deploymentGone, redirected
};

class VercelError : public ServiceErrorTable<VercelError, VercelErrorKind> {
public:
    using Kind = VercelErrorKind;
    static constexpr Kind tokenCase = Kind::tokenRefused;

    static VercelError notAllowed(std::optional<QString> about, std::optional<QString> said);
    static VercelError teamPolicy(QString sentence) { return of(Kind::teamPolicy, std::move(sentence)); }
    static VercelError domainGone(QString domain, QString project);
    static VercelError tokenRefused() { return of(Kind::tokenRefused); }
    static VercelError deploymentGone() { return of(Kind::deploymentGone); }
    static VercelError redirected() { return of(Kind::redirected); }

    static QString samlSentence();
    static QString twoFactorSentence();

    static const Rows &rows();
    bool operator==(const VercelError &other) const
    {
        return sameBase(other) && m_about == other.m_about && m_project == other.m_project;
    }

    static QString service() { return QStringLiteral("Vercel"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The "message" of an error body's "error".
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<VercelError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    std::optional<QString> m_about;
    QString m_project;
};

using VercelClient = RESTClient<VercelError>;

struct VercelPagination : Wire::Record<VercelPagination> {
    std::optional<qint64> next;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"next", &VercelPagination::next)); }
};

struct VercelCreator : Wire::Record<VercelCreator> {
    std::optional<QString> username;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"username", &VercelCreator::username)); }
};

// A deployment's free-form metadata: its text members; members of any other
// kind are skipped.
struct VercelMeta {
    QMap<QString, QString> values;
    static VercelMeta decode(const JsonReader &reader);
    // The first non-empty value of "<provider><suffix>", the providers tried
    // in the order github, gitlab, bitbucket.
    std::optional<QString> git(const QString &suffix) const;
};

namespace VercelAPI {

VercelClient client(const QString &token, std::shared_ptr<HTTPFetching> http,
                    const QUrl &base = QUrl(VercelNames::apiBase()));

// The query item that selects a team: "teamId" for an id ("team_..."),
// "slug" for a slug; none without a team.
QList<URLEncoding::QueryItem> team(const std::optional<QString> &team);

template <typename T>
using Pages = Paging::Pages<T>;

// Every page of a list whose page type P has `items()` and `pagination`: at
// most ten requests, each following the last "next" as "until".
template <typename P>
auto pages(const VercelClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query,
           const std::optional<QString> &about)
{
    using Item = typename std::decay_t<decltype(std::declval<P>().items())>::value_type;
    return Paging::collect<Item, P>(
        client.url(path, query), [&](const QUrl &url) { return client.get(url, about); },
        [](const HTTPReply &reply) { return VercelClient::decode<P>(reply); }, [](P &page) { return page.items(); },
        Paging::Rule<P>([](const Paging::Seen &seen, const P &page) {
            if (!page.pagination || !page.pagination->next)
                return Paging::Next::end();
            const auto next = Paging::withQueryItem(seen.url, QStringLiteral("until"),
                                                    QString::number(*page.pagination->next));
            return next ? Paging::Next::follow(*next) : Paging::Next::stop();
        }));
}

} // namespace VercelAPI
